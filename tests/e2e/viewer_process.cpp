// Starting, signalling, measuring and reaping the viewer under test.
#include "viewer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// Pause between non-blocking waitpid checks in waitForEnd; a zero timeout makes exactly one check.
constexpr std::chrono::milliseconds kReapPoll{10};
// Limit handed to the timeout command around gdb in describeThreads.
constexpr std::chrono::seconds kBacktraceTimeout{30};

// The file is closed at once and only its name kept, so the spawn can open it for the child with
// O_TRUNC and no O_CREAT.
std::string makeTempFile(const char* tag)
{
    std::string path = std::string("/tmp/gridwalk-e2e-") + tag + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

// A missing file, as once the child's /proc entries are gone, gives "".
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ChildEnvironment::ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes)
{
    // The name is the text before the first '='; any name in changes is left out here and re-added
    // below only if it has a value.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (changes.count(text.substr(0, text.find('='))) == 0) {
            entries_.push_back(text);
        }
    }
    // Changes come after the kept entries, so a changed name appears once: {DISPLAY: ":1",
    // WAYLAND_DISPLAY: nullopt} sets DISPLAY and drops WAYLAND_DISPLAY.
    for (const auto& [name, value] : changes) {
        if (value) {
            entries_.push_back(name + "=" + *value);
        }
    }
    // The pointers lead into entries_' strings, so entries_ must not change after this or envp()
    // would dangle.
    pointers_.reserve(entries_.size() + 1);
    std::transform(entries_.begin(), entries_.end(), std::back_inserter(pointers_),
                   [](std::string& entry) { return entry.data(); });
    pointers_.push_back(nullptr);
}

std::map<std::string, std::string> readEnvironmentFile(const std::string& path)
{
    std::map<std::string, std::string> environment;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            // Split at the first '=', so a value may hold '='; lines without one are skipped and a
            // repeated name keeps its last value.
            environment[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return environment;
}

std::string Ending::describe() const
{
    if (exited) {
        return "exit status " + std::to_string(status);
    }
    return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

ViewerProcess::ViewerProcess(const std::string& binary,
                             const std::map<std::string, std::optional<std::string>>& environment)
    : output_path_(makeTempFile("out")), errors_path_(makeTempFile("err"))
{
    const ChildEnvironment child_environment(environment);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard input is /dev/null so the child never reads the test's terminal or input.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output_path_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors_path_.c_str(), O_WRONLY | O_TRUNC, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = binary;
    char* argv[] = {program.data(), nullptr};
    // A failed spawn is recorded as exit status 127, so running() is false and waitForEnd returns
    // at once without calling waitpid on -1.
    if (posix_spawn(&pid_, binary.c_str(), &files, &attributes, argv, child_environment.envp()) != 0) {
        pid_ = -1;
        ending_ = Ending{true, 127, 0};
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

ViewerProcess::~ViewerProcess()
{
    // running() also reaps a child that has already ended, so only a live one is killed.
    if (running()) {
        kill(pid_, SIGKILL);
        waitForEnd(std::chrono::seconds(5));
    }
    unlink(output_path_.c_str());
    unlink(errors_path_.c_str());
}

// A zero timeout makes one non-blocking check, which also reaps and stores an ended child.
bool ViewerProcess::running() { return !waitForEnd(std::chrono::milliseconds(0)).has_value(); }

void ViewerProcess::sendSignal(int signal_number)
{
    // Checked first so a child already reaped, whose pid may be reused, is not signalled.
    if (running()) {
        kill(pid_, signal_number);
    }
}

std::optional<Ending> ViewerProcess::waitForEnd(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Once reaped the pid cannot be waited for again, so the stored ending answers every later
    // call.
    while (!ending_) {
        int status = 0;
        const pid_t reaped = waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_) {
            // Anything but a normal exit is recorded as the terminating signal.
            ending_ = WIFEXITED(status) ? Ending{true, WEXITSTATUS(status), 0} : Ending{false, 0, WTERMSIG(status)};
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kReapPoll);
    }
    return ending_;
}

bool ViewerProcess::catches(int signal_number) const
{
    // SigCgt is a hex mask with bit n-1 for signal n: 0x4002 holds SIGINT (2) and SIGTERM (15).
    const std::string status = readFile("/proc/" + std::to_string(pid_) + "/status");
    const std::string field = "SigCgt:";
    const std::size_t at = status.find(field);
    // An ended and reaped child has no status file, so this gives false.
    if (at == std::string::npos) {
        return false;
    }
    const unsigned long long caught = std::strtoull(status.c_str() + at + field.size(), nullptr, 16);
    return ((caught >> (signal_number - 1)) & 1U) != 0;
}

long ViewerProcess::residentKiB() const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string field;
    // Reads whitespace-separated tokens; the one after "VmRSS:" is the size in KiB.
    while (status >> field) {
        if (field == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

std::string ViewerProcess::mappedLibrary(const std::string& name) const
{
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path column starts at the first '/'; searching only from there keeps addresses and
        // permissions from matching.
        const auto at = line.find('/');
        if (at != std::string::npos && line.find(name, at) != std::string::npos) {
            return line.substr(at);
        }
    }
    return "";
}

std::string ViewerProcess::describeThreads() const
{
    std::string text;
    std::error_code gone;
    // The error_code form sets gone instead of throwing when the task directory has vanished.
    for (const auto& thread : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", gone)) {
        const std::string dir = thread.path().string();
        // stat: "tid (name) state ...": the state follows the last ')'.
        const std::string stat = readFile(dir + "/stat");
        const auto close = stat.rfind(')');
        // rfind because the name itself may hold ')'; skipping ") " lands on the one-letter state.
        const std::string state = close == std::string::npos ? "?" : stat.substr(close + 2, 1);
        std::string name = readFile(dir + "/comm");
        if (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        text.append("thread ").append(thread.path().filename().string()).append(" ").append(name);
        text.append(": state ").append(state).append(", waiting in ").append(readFile(dir + "/wchan")).append("\n");
    }
    if (gone) {
        return "no threads: the viewer has ended";
    }
    // gdb stops the child for a moment; bounded, as every wait here.
    const std::string command = "timeout " + std::to_string(kBacktraceTimeout.count()) + " gdb -batch -nx -p " +
                                std::to_string(pid_) + " -ex 'thread apply all bt' 2>/dev/null | grep '^#\\|^Thread'";
    if (FILE* gdb = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, gdb) != nullptr) {
            text += line;
        }
        pclose(gdb);
    }
    return text;
}

// Read anew on each call, so it holds whatever the child has written so far.
std::string ViewerProcess::output() const { return readFile(output_path_); }
std::string ViewerProcess::errors() const { return readFile(errors_path_); }

}  // namespace e2e
