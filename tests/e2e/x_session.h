// The tests' side of the X server: input through XTest, the screen read back
// with XGetImage, and the viewer's frames counted through DAMAGE, so a test
// waits for frames drawn rather than for a guessed time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"

// Xlib's types, declared rather than included: Xlib.h defines macros such as
// None, Bool and Status that would leak into every test. The struct's name is
// Xlib's own.
typedef struct _XDisplay Display;
typedef unsigned long XID;

namespace e2e {

// Where the viewer's pictures are read and its frames counted.
enum class Watch : std::uint8_t {
    // The root window: its picture and damage include every window on it.
    root,
    // The topmost viewable window that covers the screen, once nothing
    // viewable lies inside it, found afresh as windows come and go. Under a
    // rootless Xwayland the root window cannot be read and reports no
    // damage; the viewer's own window can.
    topWindow,
};

// Where a first frame under mutter can differ (docs/testing.md, "A window
// moved under a still pointer"): taking the viewer's window to full screen,
// mutter may first put it inside its frame, whose invisible border reaches
// 14 pixels left of and 12 above the screen's corner, so that the window
// lies at (-14, -12), and only then the whole at (0, 0). The X server sends
// no event for a window that moves under a still pointer, and SDL 2 keeps
// the pointer's place in the window from the last one, so sdl12-compat reads
// a pointer in the corner as (14, 12) in its window. In pixels, x right, y
// down.
constexpr int kMutterFrameBorderX = 14;
constexpr int kMutterFrameBorderY = 12;

class XSession {
public:
    // Connects to display_name (":N"); error() says why when it cannot.
    explicit XSession(const std::string& display_name, Watch watch = Watch::root);
    // Releases every key still held: see releaseKeys.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& error() const { return error_; }

    // The whole screen as it is now.
    Frame capture();

    // A key by its X keysym name ("w", "Escape", "space"), pressed or released.
    void key(const char* keysym_name, bool down);
    // A key pressed and let go at once, as a quit takes Escape.
    void press(const char* keysym_name);
    // The pointer moved by dx, dy pixels from where it is (x right, y down),
    // as a mouse does: the viewer sees the motion.
    void movePointerBy(int dx, int dy);
    // The pointer put at x, y by a warp, not by the mouse device: classic SDL
    // sees the warp as motion, sdl12-compat does not.
    void placePointer(int x, int y);
    // Where the X server has the pointer, in screen pixels.
    void pointer(int* x, int* y);
    // True when a compositing manager holds the screen (the _NET_WM_CM_S0
    // selection has an owner).
    bool compositing();

    // Waits until the screen has been drawn on at least `frames` separate
    // times from now. False when that takes longer than timeout.
    bool waitForFrames(int frames, std::chrono::milliseconds timeout);
    // Counts the drawings on the screen while `span` passes, those since the
    // last wait or count included. Each count stands for one drawing or
    // more, so the total is never above the frames really drawn.
    int framesWithin(std::chrono::milliseconds span);

private:
    // Releases every key pressed here and not yet released. The server keeps
    // an XTest key down after its client has gone, so a test that stops on a
    // failure with a key held would have every later viewer on this server,
    // of either runtime, walk on each key-down.
    void releaseKeys();
    void forgetDrawingSoFar();
    // Points watched_ and damage_ at what `watch_` says, when that changed.
    void follow();
    // Counts drawings until `frames` have been seen or the deadline passes.
    int countFrames(int frames, std::chrono::steady_clock::time_point deadline);

    // X keycodes pressed and not yet released, each once.
    std::vector<unsigned int> held_keys_;
    Display* display_ = nullptr;
    Watch watch_;
    XID root_ = 0;
    int width_ = 0;
    int height_ = 0;
    // The window read and counted (none yet: 0), and its damage.
    XID watched_ = 0;
    XID damage_ = 0;
    int damage_event_base_ = 0;
    std::string error_;
};

}  // namespace e2e
