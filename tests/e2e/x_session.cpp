// XTest input, XGetImage read-back and DAMAGE frame counting on the tests'
// own X server.
#include "x_session.h"

#include <poll.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

namespace e2e {
namespace {

// How often a session following the top window looks for it again while it
// waits, in ms: no event tells it that the window it wants has appeared.
constexpr int kFollowPollMs = 50;

// Windows come and go under the tests: one gone between finding and reading
// it answers BadWindow or BadMatch, which must not end the tests as Xlib's
// default handler would. The reads that can meet one check for the failure.
int ignoreError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// Every viewable window below `parent`, in stacking order from the bottom,
// each before its own children, with its place on the screen (parent_x,
// parent_y being the parent's), its size, and whether a viewable window lies
// inside it.
struct Placed {
    Window window;
    int x, y, width, height;
    bool has_viewable_child;
};
void viewableWindows(Display* display, Window parent, int parent_x, int parent_y, std::vector<Placed>* out)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            attributes.c_class == InputOutput) {
            const std::size_t at = out->size();
            const int x = parent_x + attributes.x + attributes.border_width;
            const int y = parent_y + attributes.y + attributes.border_width;
            out->push_back({children[i], x, y, attributes.width, attributes.height, false});
            viewableWindows(display, children[i], x, y, out);
            (*out)[at].has_viewable_child = out->size() > at + 1;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
}

}  // namespace

XSession::XSession(const std::string& display_name, Watch watch) : watch_(watch)
{
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) {
        error_ = "cannot open X display " + display_name;
        return;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        error_ = "X server has no XTest";
        return;
    }
    if (!XDamageQueryExtension(display_, &damage_event_base_, &error_base)) {
        error_ = "X server has no DAMAGE";
        return;
    }
    XSetErrorHandler(ignoreError);
    root_ = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, root_, &attributes);
    width_ = attributes.width;
    height_ = attributes.height;
    follow();
    XSync(display_, False);
}

void XSession::follow()
{
    XID want = root_;
    if (watch_ == Watch::topWindow) {
        // The viewer draws into a window that covers the screen: sdl12-compat's
        // own, or classic SDL's full-screen one above its managed window.
        // On the way there the window may lie in a decorated frame, off the
        // screen's corner, or be shorter than a frame of the screen's size
        // around it (mutter 50 shows both): the frame's picture is not the
        // viewer's, so nothing counts until the window itself covers the
        // screen.
        std::vector<Placed> windows;
        viewableWindows(display_, root_, 0, 0, &windows);
        want = 0;
        for (auto placed = windows.rbegin(); placed != windows.rend(); ++placed) {
            const Placed& top = *placed;
            if (top.x == 0 && top.y == 0 && top.width == width_ && top.height == height_) {
                want = top.has_viewable_child ? 0 : top.window;
                break;
            }
        }
    }
    if (want == watched_) {
        return;
    }
    if (damage_ != 0) {
        XDamageDestroy(display_, damage_);
        damage_ = 0;
    }
    watched_ = want;
    if (watched_ != 0) {
        damage_ = XDamageCreate(display_, watched_, XDamageReportNonEmpty);
    }
    XSync(display_, False);
}

bool XSession::compositing()
{
    const Atom selection = XInternAtom(display_, "_NET_WM_CM_S0", False);
    return XGetSelectionOwner(display_, selection) != None;
}

XSession::~XSession()
{
    if (display_ != nullptr) {
        releaseKeys();
        XCloseDisplay(display_);
    }
}

Frame XSession::capture()
{
    follow();
    Frame frame;
    frame.width = width_;
    frame.height = height_;
    frame.pixels.assign(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height), kBlackRgb);
    // No window yet, or one gone since it was found: nothing drawn to see.
    XImage* image = watched_ == 0 ? nullptr
                                  : XGetImage(display_, watched_, 0, 0, static_cast<unsigned>(width_),
                                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return frame;
    }
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                         static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffffUL);
        }
    }
    XDestroyImage(image);
    return frame;
}

void XSession::press(const char* keysym_name)
{
    key(keysym_name, true);
    key(keysym_name, false);
}

void XSession::key(const char* keysym_name, bool down)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym_name));
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
    const auto at = std::find(held_keys_.begin(), held_keys_.end(), code);
    if (down && at == held_keys_.end()) {
        held_keys_.push_back(code);
    } else if (!down && at != held_keys_.end()) {
        held_keys_.erase(at);
    }
}

void XSession::releaseKeys()
{
    for (const unsigned int code : held_keys_) {
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    held_keys_.clear();
    XSync(display_, False);
}

void XSession::movePointerBy(int dx, int dy)
{
    XTestFakeRelativeMotionEvent(display_, dx, dy, CurrentTime);
    XSync(display_, False);
}

void XSession::placePointer(int x, int y)
{
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
    XSync(display_, False);
}

void XSession::pointer(int* x, int* y)
{
    Window root = 0;
    Window child = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    XQueryPointer(display_, root_, &root, &child, x, y, &window_x, &window_y, &buttons);
}

void XSession::forgetDrawingSoFar()
{
    follow();
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
    if (damage_ != 0) {
        XDamageSubtract(display_, damage_, None, None);
    }
    XSync(display_, False);
}

bool XSession::waitForFrames(int frames, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    forgetDrawingSoFar();
    return countFrames(frames, deadline) >= frames;
}

int XSession::framesWithin(std::chrono::milliseconds span)
{
    return countFrames(std::numeric_limits<int>::max(), std::chrono::steady_clock::now() + span);
}

int XSession::countFrames(int frames, std::chrono::steady_clock::time_point deadline)
{
    int seen = 0;
    while (seen < frames) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // Only the window watched now counts: a window followed before
            // may still have reports on the way.
            if (event.type == damage_event_base_ + XDamageNotify &&
                reinterpret_cast<const XDamageNotifyEvent*>(&event)->damage == damage_) {
                // Cleared, so the next drawing reports again: one count per
                // drawing at least, however many swaps came in between.
                XDamageSubtract(display_, damage_, None, None);
                XSync(display_, False);
                ++seen;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (seen >= frames || left.count() <= 0) {
            break;
        }
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        if (watch_ == Watch::topWindow) {
            poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), kFollowPollMs)));
            follow();
        } else {
            poll(&connection, 1, static_cast<int>(left.count()));
        }
    }
    return seen;
}

}  // namespace e2e
