// Frames a second shown on the X screen by whatever draws there now, counted
// through the DAMAGE extension on the root window: bench.sh runs it beside
// the native viewer and beside the browser page, so that both are counted
// the same way, from outside. Each report is cleared as it comes, so a count
// stands for one drawing or more: the figure never exceeds the frames shown.
//
// usage: frame_rate SECONDS. Prints frames_per_second=N.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_rate SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "frame_rate: cannot open the X display\n");
        return 1;
    }
    int event_base = 0;
    int error_base = 0;
    if (XDamageQueryExtension(display, &event_base, &error_base) == 0) {
        std::fprintf(stderr, "frame_rate: the X server has no DAMAGE\n");
        return 1;
    }
    const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long frames = 0;
    while (Clock::now() < end) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == event_base + XDamageNotify) {
                XDamageSubtract(display, damage, None, None);
                ++frames;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left > 0 ? left : 0));
    }
    std::printf("frames_per_second=%.1f\n", static_cast<double>(frames) / seconds);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
