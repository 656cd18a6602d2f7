// Talking to mutter-remote.py: one command line out, one answer line back,
// every answer waited for with a bound; frames come back as PPM files.
#include "mutter_remote.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "viewer_process.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// Beyond the wait a command asks the helper for: its D-Bus calls (bounded at
// 10 s in the helper) and the writing of a frame.
constexpr milliseconds kAnswerMargin{15000};
// How long the helper may take to stop its session and end.
constexpr milliseconds kHelperEndTimeout{5000};
// Pause between non-blocking waitpid checks in the destructor; with the 5 s end timeout that is at
// most about 500 checks before the helper is killed.
constexpr milliseconds kReapPoll{10};

// A file that cannot be opened leaves the stream failed and gives "", so helperErrors adds nothing
// when the helper wrote no errors.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A binary PPM as the helper writes it: "P6\nW H\n255\n" and RGB bytes.
std::optional<Frame> readPpm(const std::string& path, std::string* why)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Frame frame;
    in >> magic >> frame.width >> frame.height >> maximum;
    // Skips the one whitespace byte after "255" so the next read starts at the first red byte;
    // without it every channel would be shifted by one.
    in.get();
    if (!in || magic != "P6" || maximum != 255 || frame.width <= 0 || frame.height <= 0) {
        *why = "not a PPM frame: " + path;
        return std::nullopt;
    }
    // Multiplied as size_t, so width times height is not done in int.
    const auto pixels = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    std::vector<char> rgb(pixels * 3);
    in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
    if (!in) {
        *why = "PPM frame cut short: " + path;
        return std::nullopt;
    }
    frame.pixels.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto byte = [&rgb, i](std::size_t channel) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[(i * 3) + channel]));
        };
        // Packs a pixel as 0xRRGGBB: bytes 0x10, 0x20, 0x30 give 0x102030.
        frame.pixels[i] = (byte(0) << 16) | (byte(1) << 8) | byte(2);
    }
    return frame;
}

}  // namespace

MutterRemote::MutterRemote(const std::string& helper, const std::map<std::string, std::string>& environment,
                           milliseconds timeout)
{
    // mkstemp fills in the X's in place; the file is closed at once because only its name is kept,
    // for the child's standard error to be opened on with O_TRUNC and no O_CREAT.
    std::string errors_path = "/tmp/gridwalk-wayland-helper-XXXXXX";
    const int errors_fd = mkstemp(errors_path.data());
    if (errors_fd >= 0) {
        close(errors_fd);
        errors_path_ = errors_path;
    }
    std::string frame_dir = "/tmp/gridwalk-wayland-frames-XXXXXX";
    if (mkdtemp(frame_dir.data()) != nullptr) {
        frame_dir_ = frame_dir;
    }
    // Leaving here with error_ set makes every later command return it without touching the
    // socket, which stays at -1.
    if (errors_path_.empty() || frame_dir_.empty()) {
        error_ = "cannot make the helper's files under /tmp";
        return;
    }

    // A socket rather than pipes: writing to it after the helper has gone
    // fails with EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE, which this
    // process leaves at its default so the viewers it starts inherit that.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error_ = "cannot make a socket pair for the helper";
        return;
    }
    // This end stays with the test; ends[1] becomes both the helper's standard input and output.
    socket_ = ends[0];

    // Every value here is present, so no variable is removed; the given ones override this
    // process's own.
    const ChildEnvironment child_environment({environment.begin(), environment.end()});

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors_path_.c_str(), O_WRONLY | O_TRUNC, 0);
    std::string program = helper;
    char* argv[] = {program.data(), nullptr};
    const int spawned = posix_spawn(&pid_, helper.c_str(), &files, nullptr, argv, child_environment.envp());
    posix_spawn_file_actions_destroy(&files);
    // The parent's copy of the child's end must be closed so a read sees end of file once the
    // helper exits; otherwise readLine would wait out its whole timeout.
    close(ends[1]);
    if (spawned != 0) {
        // pid_ is set back to -1 so the destructor neither waits for nor kills anything.
        pid_ = -1;
        error_ = "cannot start " + helper;
        return;
    }

    std::string why;
    // The helper's first line must begin with "ready"; silence for timeout, its end, or any other
    // line leaves error_ set.
    const std::optional<std::string> line = readLine(timeout, &why);
    if (!line) {
        error_ = "the helper's session did not come up: " + why + helperErrors();
    } else if (line->rfind("ready", 0) != 0) {
        error_ = "the helper's session did not come up: " + *line + helperErrors();
    }
}

MutterRemote::~MutterRemote()
{
    // Closing the socket first gives the helper end of input, its cue to stop the session; only
    // then is it waited for.
    if (socket_ >= 0) {
        close(socket_);
    }
    if (pid_ > 0) {
        const auto deadline = std::chrono::steady_clock::now() + kHelperEndTimeout;
        int status = 0;
        // Bounded by kHelperEndTimeout; past that the helper is killed and reaped with a blocking
        // wait so no zombie is left.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(kReapPoll);
        }
    }
    if (!errors_path_.empty()) {
        unlink(errors_path_.c_str());
    }
    if (!frame_dir_.empty()) {
        // capture writes only frame.ppm into the directory, so removing it empties the directory
        // for rmdir.
        unlink((frame_dir_ + "/frame.ppm").c_str());
        rmdir(frame_dir_.c_str());
    }
}

std::string MutterRemote::key(int code, bool down)
{
    // Pressing W, for example, sends "key 17 1".
    return command("key " + std::to_string(code) + (down ? " 1" : " 0"), kAnswerMargin);
}

std::string MutterRemote::hold(int code, long hold_ms, long* held_ms)
{
    std::string reply;
    // The answer may take the hold itself plus the margin: hold_ms 500 allows 15.5 s.
    std::string failure = command("hold " + std::to_string(code) + " " + std::to_string(hold_ms),
                                  milliseconds(hold_ms) + kAnswerMargin, &reply);
    *held_ms = failure.empty() ? std::atol(reply.c_str()) : 0;
    return failure;
}

std::string MutterRemote::move(int dx, int dy)
{
    return command("move " + std::to_string(dx) + " " + std::to_string(dy), kAnswerMargin);
}

std::string MutterRemote::place(int x, int y)
{
    return command("place " + std::to_string(x) + " " + std::to_string(y), kAnswerMargin);
}

std::string MutterRemote::waitForFrames(int frames, milliseconds timeout)
{
    // waitForFrames(3, 2000 ms) sends "frames 3 2000" and waits up to 17 s for its answer.
    return command("frames " + std::to_string(frames) + " " + std::to_string(timeout.count()), timeout + kAnswerMargin);
}

std::optional<Frame> MutterRemote::capture(milliseconds timeout, std::string* why)
{
    const std::string path = frame_dir_ + "/frame.ppm";
    *why = command("shot " + path + " " + std::to_string(timeout.count()), timeout + kAnswerMargin);
    if (!why->empty()) {
        return std::nullopt;
    }
    return readPpm(path, why);
}

std::string MutterRemote::command(const std::string& line, milliseconds timeout, std::string* reply)
{
    // error_ is sticky: after the helper is lost or never came up, each command returns that first
    // failure unsent.
    if (!error_.empty()) {
        return error_;
    }
    const std::string text = line + "\n";
    // A short send counts as the helper being gone, like a failed one.
    if (send(socket_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        error_ = "the helper is gone; '" + line + "' not sent" + helperErrors();
        return error_;
    }
    std::string why;
    const std::optional<std::string> answer = readLine(timeout, &why);
    if (!answer) {
        error_ = "no answer to '" + line + "': " + why + helperErrors();
        return error_;
    }
    // A refusal is returned but not stored in error_, since the helper still answers and later
    // commands may work.
    if (answer->rfind("ok", 0) != 0) {
        return "'" + line + "': " + *answer;
    }
    if (reply != nullptr) {
        *reply = answer->size() > 3 ? answer->substr(3) : "";
    }
    return "";
}

std::optional<std::string> MutterRemote::readLine(milliseconds timeout, std::string* why)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // One read may carry more than one line, so bytes after the first newline stay in pending_
        // for the next call.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // The time left is recomputed each round, so partial lines and repeated polls never
        // stretch past the deadline.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            *why = "the helper said nothing for " + std::to_string(timeout.count()) + " ms";
            return std::nullopt;
        }
        pollfd ready{socket_, POLLIN, 0};
        // A poll timeout or error goes round again; the deadline check above then ends the wait.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = read(socket_, buffer, sizeof buffer);
        // Zero is end of file: the helper has closed its end.
        if (got <= 0) {
            *why = "the helper ended";
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string MutterRemote::helperErrors() const
{
    // If the constructor failed before naming the file, errors_path_ is empty and this yields "".
    const std::string errors = readFile(errors_path_);
    return errors.empty() ? "" : "\nhelper's standard error:\n" + errors;
}

}  // namespace e2e
