// The real gridwalk binary as a child process on a chosen display and SDL
// runtime, its standard output and error kept in files for the checks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A child's environment for posix_spawn: this process's own, changed by
// `changes`, in which a name mapped to nullopt is removed.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes);
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;
    // NAME=VALUE entries and a null, alive as long as this object.
    char* const* envp() const { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// How the child ended: its exit status, or the signal that killed it.
struct Ending {
    bool exited = false;
    int status = 0;
    int signal = 0;
    std::string describe() const;
};

// The environment a desktop script leaves for its clients in a file:
// NAME=VALUE a line; empty when there is no file.
std::map<std::string, std::string> readEnvironmentFile(const std::string& path);

class ViewerProcess {
public:
    // Starts binary with the tests' environment changed by `environment`: a
    // name mapped to nullopt is removed. SIGINT and SIGTERM start at their
    // default dispositions and no signal is blocked, whatever the caller
    // inherited: a test runner in the background of a non-interactive shell
    // has SIGINT ignored, and SDL leaves an ignored SIGINT alone.
    ViewerProcess(const std::string& binary, const std::map<std::string, std::optional<std::string>>& environment);
    // Kills the child if it is still running.
    ~ViewerProcess();
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void sendSignal(int signal_number);
    // The ending, or nullopt if the child is still running after timeout.
    std::optional<Ending> waitForEnd(std::chrono::milliseconds timeout);
    // True while the running child has a handler of its own for the signal
    // (SigCgt in /proc/PID/status). SDL installs SIGINT's and SIGTERM's in
    // SDL_Init; until then either kills the child.
    bool catches(int signal_number) const;
    // The child's resident set size in KiB, 0 once it has ended.
    long residentKiB() const;
    // The path of the first library the running child has mapped whose path
    // holds `name`, from /proc; "" for none.
    std::string mappedLibrary(const std::string& name) const;
    // What each of the running child's threads is doing, for a failure's
    // message: its name, state and kernel wait channel, from /proc, then the
    // threads' stacks from gdb where gdb is installed.
    std::string describeThreads() const;

    std::string output() const;
    std::string errors() const;

private:
    pid_t pid_ = -1;
    std::optional<Ending> ending_;
    std::string output_path_;
    std::string errors_path_;
};

}  // namespace e2e
