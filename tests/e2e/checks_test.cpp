// The end-to-end tests' own rules for doing a thing again: only the
// documented defect's stacks let a failed start be made again (the accounts
// are cut from a real one, a viewer under mutter on Debian 12, and changed
// where the rule must say no), and only a hold too long to judge is held
// again, three holds at most.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "checks.h"

namespace e2e {
namespace {

// A worker of Mesa's, idle as in every hang seen.
const std::string kIdleWorker =
    "Thread 2 (Thread 0x7fc22f1ff6c0 (LWP 23169) \"llvmpipe-0\"):\n"
    "#0  __futex_abstimed_wait_common64 (private=0, cancel=true) at ./nptl/futex-internal.c:57\n"
    "#4  ___pthread_cond_wait (cond=0x55bce661d980, mutex=0x55bce661d958) at ./nptl/pthread_cond_wait.c:618\n"
    "#5  0x00007fc239d0c059 in ?? () from /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
    "#8  0x00007fc23d6b61f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442\n";

// The main thread waiting for Xwayland's answer to XGetGeometry, as a frame
// begins: the defect's own stack.
const std::string kWaitsForGeometry =
    "Thread 1 (Thread 0x7fc23cdb0800 (LWP 23168) \"gridwalk\"):\n"
    "#0  0x00007fc23d72926f in __GI___poll (fds=0x7ffcf76467f8, nfds=1, timeout=-1) at poll.c:29\n"
    "#1  0x00007fc23ceadd12 in ?? () from /lib/x86_64-linux-gnu/libxcb.so.1\n"
    "#2  0x00007fc23ceafd8f in ?? () from /lib/x86_64-linux-gnu/libxcb.so.1\n"
    "#3  0x00007fc23ceaff00 in xcb_wait_for_reply64 () from /lib/x86_64-linux-gnu/libxcb.so.1\n"
    "#4  0x00007fc23d18575c in _XReply () from /lib/x86_64-linux-gnu/libX11.so.6\n"
    "#5  0x00007fc23d169a5e in XGetGeometry () from /lib/x86_64-linux-gnu/libX11.so.6\n"
    "#6  0x00007fc23bfa4219 in ?? () from /lib/x86_64-linux-gnu/libGLX_mesa.so.0\n"
    "#7  0x00007fc239cab587 in ?? () from /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
    "#12 0x00007fc239f399c4 in ?? () from /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
    "#13 0x000055bcc9595975 in SDL_main(int, char**) ()\n"
    "#14 0x000055bcc9595289 in main ()\n";

// The same thread waiting for the window manager to map its window, inside
// the mode set: another wait, not documented.
const std::string kWaitsForMap =
    "Thread 1 (Thread 0x7fc23cdb0800 (LWP 23168) \"gridwalk\"):\n"
    "#0  0x00007fc23d72926f in __GI___poll (fds=0x7ffcf76467f8, nfds=1, timeout=-1) at poll.c:29\n"
    "#3  0x00007fc23ceaff00 in xcb_wait_for_reply64 () from /lib/x86_64-linux-gnu/libxcb.so.1\n"
    "#4  0x00007fc23d18575c in _XReply () from /lib/x86_64-linux-gnu/libX11.so.6\n"
    "#5  0x00007fc23d169a5e in XGetGeometry () from /lib/x86_64-linux-gnu/libX11.so.6\n"
    "#6  0x00007fc23bfa4219 in ?? () from /lib/x86_64-linux-gnu/libGLX_mesa.so.0\n"
    "#7  0x00007fc239cab587 in ?? () from /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
    "#9  0x00007fc23d0f1a2e in SDL_SetVideoMode () from /lib/x86_64-linux-gnu/libSDL-1.2.so.0\n"
    "#13 0x000055bcc9595975 in SDL_main(int, char**) ()\n"
    "#14 0x000055bcc9595289 in main ()\n";

TEST(ChecksTest, OnlyTheDocumentedStacksLetAStartBeMadeAgain)
{
    const std::string head = "no grid on the screen 20000 ms after start-up\nthread 23168 gridwalk: state S\n";
    const std::string busy_worker =
        "Thread 2 (Thread 0x7fc22f1ff6c0 (LWP 23169) \"llvmpipe-0\"):\n"
        "#0  0x00007fc239d0c059 in ?? () from /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
        "#3  0x00007fc23d6b61f5 in start_thread (arg=<optimized out>) at ./nptl/pthread_create.c:442\n";
    std::string deep_wait = kWaitsForGeometry;
    deep_wait.insert(deep_wait.find("#3 "),
                     "#3  in ?? () from libxcb.so.1\n#4  in ?? () from libxcb.so.1\n"
                     "#5  in ?? () from libxcb.so.1\n#6  in ?? () from libxcb.so.1\n");
    struct Case {
        const char* name;
        std::string account;
        bool documented;
    };
    const Case cases[] = {
        {"the main thread waits for Xwayland's answer to XGetGeometry", head + kIdleWorker + kWaitsForGeometry, true},
        {"the same, inside the mode set: the window manager's map awaited", head + kIdleWorker + kWaitsForMap, false},
        {"a worker busy rather than idle", head + busy_worker + kWaitsForGeometry, false},
        {"the reply awaited deeper than xcb's own frames", head + kIdleWorker + deep_wait, false},
        {"no stacks: gdb missing", head, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xwaylandWithholdsGeometry(c.account), c.documented);
    }
}

TEST(ChecksTest, OnlyAHoldTooLongToJudgeIsHeldAgain)
{
    constexpr long kHoldMs = 150;
    struct Case {
        const char* name;
        std::vector<long> holds_ms;  // as the machine stretched them, in turn
        std::optional<long> judged_ms;
        int fresh_viewers;
    };
    // A walk the wrong way by a 150 ms hold's 6 key-downs at most looks like
    // 14 steps the right way; mostStepsFor reaches 13 at 239 ms, 14 at 240.
    const Case cases[] = {
        {"a hold as asked is judged at once", {150}, 150, 0},
        {"the longest hold whose range stays below the wrong way's image", {239}, 239, 0},
        {"one stretched past it, then one as asked", {240, 150}, 150, 1},
        {"three stretched: the test fails", {300, 240, 400}, std::nullopt, 2},
        {"the hold itself failed: no more holds", {-1}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t held = 0;
        int fresh = 0;
        const auto hold = [&]() -> std::optional<long> {
            const long ms = c.holds_ms.at(held++);
            return ms < 0 ? std::nullopt : std::optional<long>(ms);
        };
        const auto make_fresh = [&] {
            ++fresh;
            return true;
        };
        std::optional<long> judged;
        if (c.judged_ms || c.holds_ms.front() < 0) {
            judged = judgeableHold(kHoldMs, hold, make_fresh);
        } else {
            EXPECT_NONFATAL_FAILURE(judged = judgeableHold(kHoldMs, hold, make_fresh), "stretched past");
        }
        EXPECT_EQ(judged, c.judged_ms);
        EXPECT_EQ(held, c.holds_ms.size());
        EXPECT_EQ(fresh, c.fresh_viewers);
    }
}

}  // namespace
}  // namespace e2e
