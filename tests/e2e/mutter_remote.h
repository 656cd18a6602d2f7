// The native Wayland tests' side of headless mutter: keys and pointer motion
// in through its RemoteDesktop interface, frames of its monitor out through
// ScreenCast, both by way of the helper mutter-remote.py, so a test waits
// for frames shown rather than for a guessed time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "frame.h"

namespace e2e {

// Evdev key codes, as RemoteDesktop takes them.
constexpr int kEvdevEscape = 1;
constexpr int kEvdevW = 17;
constexpr int kEvdevA = 30;
constexpr int kEvdevS = 31;
constexpr int kEvdevD = 32;

class MutterRemote {
public:
    // Starts the helper with mutter's bus and runtime directory from
    // `environment` and waits, at most `timeout`, until its remote-desktop
    // session is up and the first frame has come; error() says why not.
    MutterRemote(const std::string& helper, const std::map<std::string, std::string>& environment,
                 std::chrono::milliseconds timeout);
    // Ends the session (the helper stops it on end of input), then the helper.
    ~MutterRemote();
    MutterRemote(const MutterRemote&) = delete;
    MutterRemote& operator=(const MutterRemote&) = delete;

    // "" once ready; otherwise the first failure, with the helper's errors.
    const std::string& error() const { return error_; }

    // Each of these returns "" when done, otherwise what went wrong.
    // An evdev key pressed or released.
    std::string key(int code, bool down);
    // An evdev key held for hold_ms; *held_ms is how long it really was, from
    // the press's delivery to the release's, in ms.
    std::string hold(int code, long hold_ms, long* held_ms);
    // Relative pointer motion, in pixels (x right, y down), as a mouse makes it.
    std::string move(int dx, int dy);
    // The pointer put at x, y on the monitor.
    std::string place(int x, int y);
    // Waits until the monitor has shown `frames` more frames, at most timeout.
    std::string waitForFrames(int frames, std::chrono::milliseconds timeout);
    // The next frame the monitor shows, at most timeout away; *why says why not.
    std::optional<Frame> capture(std::chrono::milliseconds timeout, std::string* why);

private:
    // Sends one command line and reads the helper's one-line answer, waiting
    // at most timeout for it; "" and *reply set when it begins with "ok".
    std::string command(const std::string& line, std::chrono::milliseconds timeout, std::string* reply = nullptr);
    // The next line from the helper, at most timeout away.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout, std::string* why);
    // What the helper wrote on its standard error, for a failure's message.
    std::string helperErrors() const;

    pid_t pid_ = -1;
    int socket_ = -1;
    std::string pending_;
    std::string error_;
    std::string errors_path_;
    std::string frame_dir_;
};

}  // namespace e2e
