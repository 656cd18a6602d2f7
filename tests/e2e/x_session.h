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
