// End-to-end tests: the real gridwalk binary on a real X server, with real
// input through XTest and the picture read back from the screen. Run once
// per SDL 1.2 runtime; the command line says which.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checks.h"
#include "grid_model.h"
#include "options.h"
#include "viewer_process.h"
#include "x_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// What the command line gives: the binary and the SDL 1.2 runtime, and the
// X servers.
struct Setup : Runtime {
    // The X server the viewer tests run on, and the one too small for the
    // mode: directories holding its display (":N") and, where it needs one,
    // its clients' environment (env, NAME=VALUE lines).
    std::string xvfb_dir;
    std::string small_xvfb_dir;
    // The desktop on that server: "xvfb" for none, else its window manager.
    std::string desktop = "xvfb";
    // "window" where the root window cannot be read (a rootless Xwayland).
    std::string watch = "root";
    // Where a desktop's compositing manager is meant to be on: "on".
    std::string compositing = "off";
    // How many pixels the pointer's position may reach the viewer off where
    // the tests put it: under Xwayland it comes through the compositor,
    // seen 1 pixel off.
    std::string pointer_slack = "0";
};
Setup setup;

// Where a cut pointer move ends, in pixels from the screen's edge: inside the
// band of 8 where classic SDL recentres the pointer.
constexpr int kEdgeLandingPx = 4;
// Frames to wait after an input before judging the picture: the first may
// have been under way when the input arrived, the second takes it in; one
// more allows for a drawing counted twice.
constexpr int kFramesToSettle = 3;
// Generous bounds on waits that end early when things go well.
constexpr milliseconds kStartTimeout{20000};
// How long a window manager may still be taking a viewer that shows the grid
// to full screen: until then the screen may show it decorated or part way.
constexpr milliseconds kFullScreenTimeout{5000};
constexpr milliseconds kExitTimeout{10000};
// How long a held key must leave the picture alone to count as no longer
// repeating: three repeat intervals, so a repeat that comes a frame or two
// late still shows.
constexpr milliseconds kRepeatQuietTime{3 * kRepeatIntervalMs};
// The soak: how long, and how often the picture and memory are sampled.
constexpr seconds kSoakDuration{60};
constexpr milliseconds kSoakSampleEvery{1000};
constexpr seconds kSoakWarmUp{10};
// Resident growth allowed after warm-up, in KiB: room for the allocator's
// arenas to step a few times (by about 500 KiB each, seen on both runtimes).
// A leak on every frame passes while it adds less than this over the frames
// counted after warm-up: on a two-core machine some 25000 to 31000 on classic
// SDL and 7000 to 7700 on sdl12-compat, so about 130 to 170 and 550 to 600
// bytes a frame. The soak prints the figure for its own run. A limit scaled
// by the frames would track the frame rate, which a busy machine halves,
// while the allocator's steps stay the same size.
constexpr long kSoakResidentGrowthKiB = 4096;
constexpr long kBytesPerKiB = 1024;
// Pointer moves, in pixels up or down, that take the view past its tilt limit
// (the target 8 units above or below the eye, at 0.002 units a pixel) from
// anywhere, and from the limit back to level.
constexpr int kPastEitherTiltLimitPx = 8500;
constexpr int kFromTheTiltLimitToLevelPx = 4000;
// How long a tapped key stays down.
constexpr milliseconds kTapMs{40};
// How often the tests look again for a desktop's compositing manager.
constexpr milliseconds kCompositingPoll{50};
// The farthest one pointer move can carry the pointer from the centre, in
// pixels: SDL keeps it on the screen.
constexpr int kMostRight = kScreenWidth - 1 - kCentreX;
constexpr int kMostDown = kScreenHeight - 1 - kCentreY;

// An X server the tests run on: its display, and what else its clients need
// (mutter's Xwayland wants its cookie, a desktop's bus its address).
struct XServer {
    std::string display;
    Environment environment;
};

XServer readXServer(const std::string& dir)
{
    XServer server;
    std::ifstream display(dir + "/display");
    display >> server.display;
    const std::map<std::string, std::string> env = readEnvironmentFile(dir + "/env");
    server.environment.insert(env.begin(), env.end());
    return server;
}

// The environment that puts the viewer on the runtime under test and the
// server given, nothing else of the tests' own choosing.
Environment runtimeEnvironment(const XServer& server)
{
    Environment environment = server.environment;
    environment["DISPLAY"] = server.display;
    // Under a Wayland compositor (mutter) the desktop gives both displays, and
    // SDL 3 would take Wayland, where these tests cannot watch the viewer:
    // there X11 is named, as a user would to get it.
    const auto wayland = environment.find("WAYLAND_DISPLAY");
    const bool wayland_too = wayland != environment.end() && wayland->second.has_value();
    environment["SDL_VIDEODRIVER"] = setup.overSdl3() && wayland_too ? std::optional<std::string>("x11") : std::nullopt;
    environment["LD_LIBRARY_PATH"] = setup.libraryPath();
    // SDL 2 asks D-Bus for a session bus; with none given, libdbus would
    // launch one for the X display that outlives the viewer.
    environment.try_emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return environment;
}

// Waits until a viewer just started shows the grid: its first frames may be
// black, drawn before the grid, and under a window manager the first thing
// on the screen is often a window's frame. "" then, otherwise why not.
std::string waitForPicture(XSession& x, ViewerProcess& viewer)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (true) {
        if (!viewer.running()) {
            return "viewer ended at start-up: " + endingWithin(viewer, milliseconds(0)) +
                   "\nstdout: " + viewer.output() + "\nstderr: " + viewer.errors();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            const int drawn = x.framesWithin(milliseconds(1000));
            return "no grid on the screen " + std::to_string(kStartTimeout.count()) + " ms after start-up (" +
                   std::to_string(drawn) + " drawings in the last second; screen kept in " + keepFrame(x.capture()) +
                   ")\nstderr: " + viewer.errors() + "\n" + viewer.describeThreads();
        }
        if (x.waitForFrames(1, milliseconds(200)) && showsGrid(x.capture())) {
            return "";
        }
    }
}

// One viewer on the tests' X server, judged ready once it shows the grid,
// its first frame checked, and brought to the start pose.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = readXServer(setup.xvfb_dir);
        ASSERT_FALSE(server_.display.empty()) << "no X server recorded in " << setup.xvfb_dir;
        // Xlib reads the cookie from the tests' own environment.
        if (server_.environment.count("XAUTHORITY") != 0) {
            setenv("XAUTHORITY", server_.environment["XAUTHORITY"]->c_str(), 1);
        }
        x_ = std::make_unique<XSession>(server_.display, setup.watch == "window" ? Watch::topWindow : Watch::root);
        ASSERT_EQ(x_->error(), "");
        if (setup.compositing == "on") {
            ASSERT_TRUE(compositingWithin(kStartTimeout)) << "no compositing manager holds the screen";
        }
        start();
    }

    bool compositingWithin(milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!x_->compositing()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(kCompositingPoll);
        }
        return true;
    }

    void TearDown() override
    {
        if (viewer_ && viewer_->running()) {
            x_->press("Escape");
            viewer_->waitForEnd(kExitTimeout);
        }
    }

    // Starts the viewer with the pointer in the screen's top left corner.
    // The first frame takes the pointer's offset from the centre like any
    // other: classic SDL puts the pointer at the centre as it enters full
    // screen, so its first frame is the start pose; sdl12-compat first sees
    // the pointer where the window lies as it opens, which a window manager
    // shifts by its frame, except in the corner: that lies outside a
    // decorated window, so sdl12-compat sees the pointer only once its
    // window covers the screen, at the corner. Turned 0.64 rad left and
    // raised 1.024 then, the view is brought back to the start pose. The
    // grid may show before the window covers the screen, so the pictures are
    // read until one is the predicted frame, at most kFullScreenTimeout: a
    // viewer that took some other offset would stay turned by it, but for
    // the one a window moved under the pointer gives (movedUnderThePointer).
    //
    // A viewer that does not start, still running but with no grid on the
    // screen at the start-up bound (its threads' stacks kept), is started
    // again only where a documented defect of a library is the cause
    // (mayStartAgain), at most kStarts times in all; otherwise the test
    // fails with the account.
    void start()
    {
        const int offset_x = setup.compat() ? -kCentreX : 0;
        const int offset_y = setup.compat() ? -kCentreY : 0;
        for (int attempt = 1;; ++attempt) {
            x_->placePointer(0, 0);
            viewer_ = std::make_unique<ViewerProcess>(setup.viewer, runtimeEnvironment(server_));
            const std::string started = waitForPicture(*x_, *viewer_);
            if (!started.empty()) {
                ASSERT_TRUE(viewer_->running()) << started;
                if (mayStartAgain(attempt, started)) {
                    viewer_.reset();
                    continue;
                }
                return;
            }
            ASSERT_EQ(setup.check(*viewer_), "");
            const auto full_screen_by = std::chrono::steady_clock::now() + kFullScreenTimeout;
            Frame first;
            std::optional<std::pair<int, int>> seen;
            do {
                first = settled();
                seen = pointerOffsetShown(first, offset_x, offset_y);
            } while (!seen && std::chrono::steady_clock::now() < full_screen_by);
            if (!seen && setup.compat() && setup.desktop == "mutter") {
                seen = movedUnderThePointer(first, offset_x, offset_y);
            }
            ASSERT_TRUE(seen.has_value())
                << "the first frame is not the start pose turned by a pointer offset of (" << offset_x << ", "
                << offset_y << ") (frame kept in " << keepFrame(first) << ")";
            if (seen->first != 0 || seen->second != 0) {
                ASSERT_TRUE(lookBy(-seen->first, -seen->second));
                expectGrid(settled(), startPose());
            }
            return;
        }
    }

    // Under mutter, the pointer offset from the centre, in pixels, that the
    // first frame shows where mutter moved the window under the pointer
    // (kMutterFrameBorderX), the X pointer still in the corner where the
    // test put it, within the pointer's slack: said in the test's output.
    // Otherwise nullopt.
    std::optional<std::pair<int, int>> movedUnderThePointer(const Frame& first, int want_x, int want_y)
    {
        int x = -1;
        int y = -1;
        x_->pointer(&x, &y);
        if (x != 0 || y != 0) return std::nullopt;
        const auto seen = pointerOffsetShown(first, want_x + kMutterFrameBorderX, want_y + kMutterFrameBorderY);
        if (seen) sayFirstFrameAllowed(seen->first, seen->second, want_x, want_y, setup.described());
        return seen;
    }

    // The pointer offset from the centre, in pixels, that the frame shows
    // taken from the start pose: (x, y), or the nearest offset to it within
    // the pointer's slack.
    static std::optional<std::pair<int, int>> pointerOffsetShown(const Frame& frame, int x, int y)
    {
        const int slack = std::stoi(setup.pointer_slack);
        for (int off = 0; off <= slack; ++off) {
            for (int dy = -off; dy <= off; ++dy) {
                for (int dx = -off; dx <= off; ++dx) {
                    const bool on_ring = std::max(std::abs(dx), std::abs(dy)) == off;
                    if (on_ring && compareWithGrid(frame, lookedByPointer(x + dx, y + dy)).empty()) {
                        return std::make_pair(x + dx, y + dy);
                    }
                }
            }
        }
        return std::nullopt;
    }

    // Escape, and the viewer's ending.
    Ending quit()
    {
        x_->press("Escape");
        const std::optional<Ending> ending = viewer_->waitForEnd(kExitTimeout);
        return ending ? *ending : Ending{false, 0, 0};
    }

    // The picture once the viewer has taken in everything sent so far.
    Frame settled()
    {
        EXPECT_TRUE(x_->waitForFrames(kFramesToSettle, kFrameTimeout)) << "the viewer stopped drawing";
        return x_->capture();
    }

    // A pointer move of dx, dy pixels as a mouse makes it, taken in by the
    // viewer as one offset from the centre (at most 512 up, 511 down, 640
    // left, 639 right: SDL keeps its pointer on the screen). The two runtimes
    // read the mouse differently, and the X pointer must not run into a
    // screen edge, where the server would cut the motion short:
    // - sdl12-compat reads the device's raw motion and ignores warps, so the
    //   X pointer is simply put back at the centre first;
    // - classic SDL counts every change of the X pointer, warps included, and
    //   itself puts the pointer back at the centre only when a motion ends
    //   within 8 pixels of an edge. A move that would leave the screen is cut
    //   at 4 pixels from the edge, where SDL recentres, and finished from
    //   there.
    // Fails, rather than wait on, a pointer that SDL leaves at an edge or a
    // viewer that stops drawing.
    testing::AssertionResult lookBy(int dx, int dy)
    {
        if (setup.compat()) {
            // In as few equal moves as the screen's edges allow.
            const int moves =
                std::max({1, (std::abs(dx) + kMostRight - 1) / kMostRight, (std::abs(dy) + kMostDown - 1) / kMostDown});
            for (int i = 0; i < moves; ++i) {
                x_->placePointer(kCentreX, kCentreY);
                x_->movePointerBy(dx * (i + 1) / moves - dx * i / moves, dy * (i + 1) / moves - dy * i / moves);
                if (!x_->waitForFrames(kFramesToSettle, kFrameTimeout)) {
                    return testing::AssertionFailure() << "the viewer stopped drawing after a pointer move";
                }
            }
            return testing::AssertionSuccess();
        }
        while (dx != 0 || dy != 0) {
            int x = 0;
            int y = 0;
            x_->pointer(&x, &y);
            double part = 1.0;
            auto cut = [&part](int at, int by, int size) {
                const int to = at + by;
                if (to < 0) {
                    part = std::min(part, static_cast<double>(kEdgeLandingPx - at) / by);
                } else if (to >= size) {
                    part = std::min(part, static_cast<double>(size - 1 - kEdgeLandingPx - at) / by);
                }
            };
            cut(x, dx, kScreenWidth);
            cut(y, dy, kScreenHeight);
            const int step_x = static_cast<int>(std::lround(dx * part));
            const int step_y = static_cast<int>(std::lround(dy * part));
            if (step_x == 0 && step_y == 0) {
                return testing::AssertionFailure()
                       << "the pointer stays at (" << x << ", " << y << "), by the screen's edge, with (" << dx << ", "
                       << dy << ") still to move: SDL did not put it back at the centre";
            }
            x_->movePointerBy(step_x, step_y);
            if (!x_->waitForFrames(kFramesToSettle, kFrameTimeout)) {
                return testing::AssertionFailure() << "the viewer stopped drawing after a pointer move";
            }
            dx -= step_x;
            dy -= step_y;
        }
        return testing::AssertionSuccess();
    }

    // Holds a key for hold_ms; returns how long it was really held, in ms.
    long hold(const char* key, long hold_ms)
    {
        const auto pressed = std::chrono::steady_clock::now();
        x_->key(key, true);
        std::this_thread::sleep_for(milliseconds(hold_ms));
        x_->key(key, false);
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - pressed).count();
    }

    // Waits until `span` has passed on the tests' clock, with the viewer
    // drawing all along: its loop makes the key repeats, so a stalled viewer
    // would leave the picture alone whatever is held. False when it stops
    // drawing.
    bool drawingFor(milliseconds span)
    {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            if (!x_->waitForFrames(1, kFrameTimeout)) {
                return false;
            }
        }
        return true;
    }

    // A short press and release, as a typist taps a key.
    void tap(const char* key)
    {
        x_->key(key, true);
        std::this_thread::sleep_for(kTapMs);
        x_->key(key, false);
    }

    XServer server_;
    std::unique_ptr<XSession> x_;
    std::unique_ptr<ViewerProcess> viewer_;
};

TEST_F(ViewerTest, FirstFrameShowsTheGridFromTheStartPose)
{
    const Frame frame = settled();
    EXPECT_EQ(strayColour(frame), "");
    expectGrid(frame, startPose());

    // The far plane, 100 ahead, cuts the grid off at row 542.9, where the
    // line z = -95 lies. The first line past it, z = -100, would be drawn in
    // row 541, more than a row above the cut: nothing from the top of the
    // screen down to that row, so a far plane at 105 or beyond shows.
    const double cut_row = groundRowAhead(startPose(), 100.0);
    const double first_past_cut_row = groundRowAhead(startPose(), 105.0);
    for (int y = 0; y <= static_cast<int>(first_past_cut_row); ++y) {
        for (int x = 0; x < frame.width; ++x) {
            ASSERT_FALSE(frame.isGrid(x, y))
                << "grid at (" << x << ", " << y << "), beyond the far cut at row " << cut_row;
        }
    }
    // The line x = 0 runs straight down the middle, from the cut to the bottom.
    for (int y = static_cast<int>(cut_row) + 2; y < frame.height; ++y) {
        EXPECT_TRUE(frame.isGrid(639, y) || frame.isGrid(640, y)) << "line x = 0 missing at row " << y;
    }
    // The lines across, z = -5 to z = -90, each where the camera puts it.
    for (int z = -5; z >= -90; z -= 5) {
        const double row = groundRowAhead(startPose(), 5.0 - z);
        const int near_row = static_cast<int>(std::lround(row - 0.5));
        EXPECT_TRUE(frame.isGrid(320, near_row) || frame.isGrid(320, near_row - 1) || frame.isGrid(320, near_row + 1))
            << "line z = " << z << " missing near row " << row;
    }
}

TEST_F(ViewerTest, PointerOffsetTurnsAndTiltsTheViewOnce)
{
    // Where the pointer's position reaches the viewer with some slack (under
    // Xwayland, a move can arrive a pixel or two short), each move is judged
    // from where the one before was seen to end, so the slack does not add up.
    int seen_x = 0;
    int seen_y = 0;
    for (const PointerMove& c : kPointerMoves) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(lookBy(c.dx, c.dy));
        const Frame after_move = settled();
        const std::optional<std::pair<int, int>> seen = pointerOffsetShown(after_move, seen_x + c.dx, seen_y + c.dy);
        ASSERT_TRUE(seen.has_value()) << "not the view after pointer moves of (" << seen_x + c.dx << ", "
                                      << seen_y + c.dy << ") in all: "
                                      << compareWithGrid(after_move, lookedByPointer(seen_x + c.dx, seen_y + c.dy))
                                      << " (frame kept in " << keepFrame(after_move) << ")";
        seen_x = seen->first;
        seen_y = seen->second;
        // The offset is taken once and the pointer put back: with the mouse
        // still, frames later the view has not moved on.
        ASSERT_TRUE(x_->waitForFrames(10, kFrameTimeout));
        EXPECT_TRUE(x_->capture() == after_move) << "the view kept moving with the pointer at rest";
    }
}

TEST_F(ViewerTest, HighViewIsBlackAndTiltStopsAtTheLimit)
{
    // The lower edge of the view is 22.5 degrees below its centre: with the
    // target 2.0 above the eye (21.8 degrees up) a strip of ground is left,
    // at 2.2 (23.7 degrees) nothing.
    ASSERT_TRUE(lookBy(0, -500));
    ASSERT_TRUE(lookBy(0, -500));
    expectGrid(settled(), looked(0, 2.0));
    ASSERT_TRUE(lookBy(0, -100));
    EXPECT_TRUE(allBlack(settled())) << "ground shown while looking 23.7 degrees up";

    // Far past the limit of 8 above or below the eye, then 7 back: at the
    // limit that is 1.0 from level, without it 5.2 (all black) or -3.
    struct Case {
        const char* name;
        int push_dy;
        double back_to;
    };
    const Case cases[] = {
        {"pushed up 5000 pixels, then down 3500", -500, 1.0},
        {"pushed down 8500 pixels, then up 3500", 500, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < (c.push_dy < 0 ? 10 : 17); ++i) {
            ASSERT_TRUE(lookBy(0, c.push_dy));
        }
        for (int i = 0; i < 7; ++i) {
            ASSERT_TRUE(lookBy(0, -c.push_dy));
        }
        expectGrid(settled(), looked(0, c.back_to));
    }
}

TEST_F(ViewerTest, HeldKeyWalksWholeStepsOfThreeQuarters)
{
    // A step is 0.75 world units; the picture repeats every 20 steps (15
    // units, three grid lines), so 6 steps the wrong way look like 14 the
    // right way. The hold is kept short enough that such an image stays out
    // of the range looked at: it brings at most 6 steps, the range ends at 11,
    // and one the machine stretched to where it would pass kMostStepsJudged
    // is held again on a fresh viewer (judgeableHold).
    constexpr long kHoldMs = 150;
    struct Case {
        const char* name;
        const char* key;
        Pose (*pose_after)(int);
        int sign;
    };
    const Case cases[] = {
        {"W walks forward", "w", walked, 1},
        {"S backs off", "s", walked, -1},
        {"D steps right: the line x = 0 moves left", "d", strafed, 1},
        {"A steps left: the line x = 0 moves right", "a", strafed, -1},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fresh = [this] {
            if (quit().describe() != "exit status 0") {
                ADD_FAILURE() << "the viewer did not quit with status 0";
                return false;
            }
            start();
            return !HasFatalFailure();
        };
        if (!first) {
            ASSERT_TRUE(fresh());
        }
        first = false;
        const auto hold_key = [this, &c]() -> std::optional<long> { return hold(c.key, kHoldMs); };
        const std::optional<long> held_ms = judgeableHold(kHoldMs, hold_key, fresh);
        ASSERT_TRUE(held_ms.has_value());
        std::string why;
        const int most = mostStepsFor(*held_ms);
        const std::optional<int> steps = c.sign > 0 ? stepsShown(settled(), c.pose_after, 1, most, &why)
                                                    : stepsShown(settled(), c.pose_after, -most, -1, &why);
        EXPECT_TRUE(steps.has_value()) << why << " (held " << *held_ms << " ms)";
        std::printf("%s: %d steps in %ld ms\n", c.name, steps.value_or(0), *held_ms);
    }
}

TEST_F(ViewerTest, LongerHoldsWalkFurther)
{
    std::string why;
    const long short_ms = hold("w", 100);
    const std::optional<int> after_short = stepsShown(settled(), walked, 1, mostStepsFor(short_ms), &why);
    ASSERT_TRUE(after_short.has_value()) << why;
    const long long_ms = hold("w", 300);
    const std::optional<int> after_long =
        stepsShown(settled(), walked, *after_short + 1, *after_short + mostStepsFor(long_ms), &why);
    ASSERT_TRUE(after_long.has_value()) << why;
    std::printf("%d steps in %ld ms, then %d in %ld ms\n", *after_short, short_ms, *after_long - *after_short, long_ms);
    EXPECT_GT(*after_long - *after_short, *after_short);
}

TEST_F(ViewerTest, HeldKeyWalksOnEveryKeyDownOfAnotherKey)
{
    // Key repeat follows the last key pressed: after space is tapped, W
    // still held no longer repeats. Each further tap is a key-down of its
    // own, and each key-down walks for every key held.
    std::string why;
    x_->key("w", true);
    std::this_thread::sleep_for(milliseconds(100));
    tap("space");
    const Frame repeat_over = settled();
    const std::optional<int> before = stepsShown(repeat_over, walked, 1, 19, &why);
    ASSERT_TRUE(before.has_value()) << why;
    ASSERT_TRUE(drawingFor(kRepeatQuietTime)) << "the viewer stopped drawing";
    ASSERT_TRUE(x_->capture() == repeat_over)
        << "W still repeating after the tap: the rest of the test would prove nothing";

    tap("space");
    const std::optional<int> after = stepsShown(settled(), walked, *before + 1, 19, &why);
    x_->key("w", false);
    EXPECT_TRUE(after.has_value()) << "a tap of space while W was held did not walk: " << why;
}

TEST_F(ViewerTest, QuitsWithStatusZeroAndPrintsNothing)
{
    const auto start_viewer = [this] { start(); };
    const auto press_escape = [this] { x_->press("Escape"); };
    expectQuitsEachWay(viewer_, start_viewer, press_escape, kExitTimeout);
}

TEST_F(ViewerTest, SurvivesAMinuteOfRandomInput)
{
    // Keys of every kind but Escape, pressed and released at random, and the
    // pointer thrown anywhere on the screen. Fixed seed: a failure replays.
    static const char* const kKeys[] = {"w",         "a",         "s",      "d",       "q",         "e",        "z",
                                        "x",         "1",         "2",      "0",       "space",     "Return",   "Tab",
                                        "BackSpace", "Delete",    "Insert", "Home",    "End",       "Prior",    "Next",
                                        "Left",      "Right",     "Up",     "Down",    "F1",        "F5",       "F12",
                                        "Shift_L",   "Control_L", "Alt_L",  "Super_L", "Caps_Lock", "Num_Lock", "KP_5",
                                        "KP_Enter",  "comma",     "period", "slash",   "minus",     "grave"};
    std::mt19937 random(20261211);
    std::uniform_int_distribution<std::size_t> any_key(0, std::size(kKeys) - 1);
    std::uniform_int_distribution<int> any_x(0, kScreenWidth - 1);
    std::uniform_int_distribution<int> any_y(0, kScreenHeight - 1);
    std::uniform_int_distribution<int> action(0, 9);
    std::uniform_int_distribution<int> pause_ms(0, 20);

    std::vector<const char*> held;
    std::vector<long> resident_kib;
    // Frames counted through DAMAGE at each sample: never more than drawn.
    std::vector<long> frames_by_sample;
    long frames = 0;
    Frame last = x_->capture();
    int samples = 0;
    int unchanged = 0;
    auto start = std::chrono::steady_clock::now();
    auto next_sample = start + kSoakSampleEvery;
    while (std::chrono::steady_clock::now() - start < kSoakDuration) {
        const int what = action(random);
        if (what < 4) {
            const char* key = kKeys[any_key(random)];
            if (std::find(held.begin(), held.end(), key) == held.end()) {
                x_->key(key, true);
                held.push_back(key);
            }
        } else if (what < 7 && !held.empty()) {
            x_->key(held.front(), false);
            held.erase(held.begin());
        } else {
            // A jump to anywhere, made as one motion of the mouse.
            int x = 0;
            int y = 0;
            x_->pointer(&x, &y);
            x_->movePointerBy(any_x(random) - x, any_y(random) - y);
        }
        frames += x_->framesWithin(milliseconds(pause_ms(random)));

        if (std::chrono::steady_clock::now() >= next_sample) {
            next_sample += kSoakSampleEvery;
            ASSERT_TRUE(viewer_->running()) << "viewer ended: " << endingWithin(*viewer_, milliseconds(0));
            ASSERT_TRUE(x_->waitForFrames(1, kFrameTimeout)) << "the viewer stopped drawing";
            const Frame frame = x_->capture();
            ASSERT_EQ(strayColour(frame), "");
            unchanged += frame == last ? 1 : 0;
            last = frame;
            ++samples;
            resident_kib.push_back(viewer_->residentKiB());
            frames_by_sample.push_back(frames);
            // Two all-black samples are alike whether the view moved between
            // them or not, and the jumps do not reliably bring a black view
            // back: sdl12-compat takes each one cut to its window's bounds,
            // so they do not add up to where the view looks, and on SDL 3 a
            // run stayed black for 50 s. So a black view, looking above the
            // ground or down between its lines, is levelled: pushed up past
            // the tilt limit, then down from it by the limit exactly. The
            // next sample is compared with the levelled picture. The minute
            // and the samples' spacing are of random input: the levelling's
            // own time is added to both.
            if (allBlack(frame)) {
                const auto levelling = std::chrono::steady_clock::now();
                ASSERT_TRUE(lookBy(0, -kPastEitherTiltLimitPx));
                ASSERT_TRUE(lookBy(0, kFromTheTiltLimitToLevelPx));
                last = x_->capture();
                const auto levelled_in = std::chrono::steady_clock::now() - levelling;
                start += levelled_in;
                next_sample += levelled_in;
            }
        }
    }
    for (const char* key : held) {
        x_->key(key, false);
    }
    EXPECT_EQ(quit().describe(), "exit status 0");
    EXPECT_EQ(viewer_->output(), "");

    // Input kept coming, so the picture should have moved between nearly
    // every pair of samples; a frozen view leaves them all the same.
    EXPECT_LE(unchanged, samples / 10) << unchanged << " of " << samples << " samples showed no change";
    // Memory settles once SDL, Mesa and the X connection are warmed up.
    const std::size_t warm = static_cast<std::size_t>(kSoakWarmUp / kSoakSampleEvery);
    ASSERT_GT(resident_kib.size(), warm);
    const auto [low, high] = std::minmax_element(resident_kib.begin() + static_cast<long>(warm), resident_kib.end());
    const long frames_after_warm_up = frames_by_sample.back() - frames_by_sample[warm];
    const long smallest_leak_caught = kSoakResidentGrowthKiB * kBytesPerKiB / std::max(frames_after_warm_up, 1L);
    std::printf(
        "soak on %s: %d samples, %d unchanged; resident %ld KiB at start, %ld to %ld KiB after warm-up, "
        "over %ld frames or more: a leak of more than %ld bytes a frame would fail\n",
        setup.runtime.c_str(), samples, unchanged, resident_kib.front(), *low, *high, frames_after_warm_up,
        smallest_leak_caught);
    EXPECT_LE(*high - *low, kSoakResidentGrowthKiB)
        << "resident memory grew after warm-up, over " << frames_after_warm_up << " frames or more";
}

// Where a picture lies on the screen, in pixels: its top left corner, which
// may be off the screen, and its size.
struct Box {
    int x;
    int y;
    int width;
    int height;
};

// "" when the frame shows a picture in `box` and only black around it: every
// pixel outside it is black, and the picture reaches both sides of the part
// of it on the screen (the ground spans the picture's width). Otherwise what
// differs.
std::string pictureIn(const Frame& frame, const Box& box)
{
    // Scaling blends a picture's edge pixels into their neighbours.
    constexpr int kBlendPx = 1;
    const int left = box.x - kBlendPx;
    const int right = box.x + box.width + kBlendPx;
    const int top = box.y - kBlendPx;
    const int bottom = box.y + box.height + kBlendPx;
    const std::string where = std::to_string(box.width) + "x" + std::to_string(box.height) + " at (" +
                              std::to_string(box.x) + ", " + std::to_string(box.y) + ")";
    const int shown_left = std::max(box.x, 0);
    const int shown_right = std::min(box.x + box.width, frame.width) - 1;
    bool left_reached = false;
    bool right_reached = false;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const bool black = frame.at(x, y) == kBlackRgb;
            if (!black && (x < left || x >= right || y < top || y >= bottom)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") is not black, outside the picture " + where;
            }
            left_reached = left_reached || (!black && x <= shown_left + kBlendPx);
            right_reached = right_reached || (!black && x >= shown_right - kBlendPx);
        }
    }
    if (!left_reached || !right_reached) {
        return std::string("the picture ") + where + " is black along its " + (left_reached ? "right" : "left") +
               " edge: cut off, or drawn elsewhere";
    }
    return "";
}

// A screen smaller than the mode. The classic library offers only modes the
// screen has and fails. sdl12-compat runs: under a window manager it shows the
// whole picture scaled to fit the screen, centred, black bars only where the
// shapes differ. On a bare X server its window stays 1280x1024, centred and
// hanging over the screen's edges. Over SDL 2 the scaled picture is drawn in
// it where it would lie on the screen, counted from the bottom left as OpenGL
// counts: the screen shows it cut off on the left and at the bottom, black on
// the right. Over SDL 3 the picture fills the window at its full size: the
// screen shows its middle. Over SDL 2.32, under a window manager, the mode
// set may never return, the viewer showing nothing.
TEST(StartupFailure, ScreenTooSmallForTheMode)
{
    const XServer small = readXServer(setup.small_xvfb_dir);
    ASSERT_FALSE(small.display.empty());
    XSession x(small.display);
    ASSERT_EQ(x.error(), "");
    x.placePointer(0, 0);
    auto viewer = std::make_unique<ViewerProcess>(setup.viewer, runtimeEnvironment(small));
    if (!setup.compat()) {
        EXPECT_EQ(endingWithin(*viewer, kExitTimeout), "exit status 1");
        EXPECT_EQ(viewer->output(), "Unable to set 1280x1024 video: No video mode large enough for 1280x1024\n");
        return;
    }
    // SDL 2.32 (Debian 13) under a window manager may wait in XIfEvent,
    // inside SDL_SetVideoMode, for an event of its window that never comes:
    // seen under openbox in 3 of 4 fresh Debian 13 roots; in the fourth the
    // picture came. A viewer that hangs so, as its stacks show, is said in
    // the output and ended with SIGKILL; one that draws is judged as on
    // SDL 2.26.
    const bool may_hang_in_mode_set = setup.desktop != "xvfb" && !setup.overSdl3() && setup.sdl2.rfind("2.32.", 0) == 0;
    // Under a window manager a start may hang as ViewerTest::start's may.
    for (int attempt = 1;; ++attempt) {
        const std::string started = waitForPicture(x, *viewer);
        if (started.empty()) break;
        ASSERT_TRUE(viewer->running()) << started;
        if (may_hang_in_mode_set && started.find("XIfEvent") != std::string::npos &&
            started.find("SDL_SetVideoMode") != std::string::npos) {
            std::printf("SDL 2.32 waits in XIfEvent inside SDL_SetVideoMode, showing nothing, as documented:\n%s\n",
                        started.c_str());
            viewer->sendSignal(SIGKILL);
            EXPECT_EQ(endingWithin(*viewer, kExitTimeout), "killed by signal 9 (Killed)");
            return;
        }
        if (!mayStartAgain(attempt, started)) return;
        x.placePointer(0, 0);
        viewer = std::make_unique<ViewerProcess>(setup.viewer, runtimeEnvironment(small));
    }
    Frame frame = x.capture();
    const double scale =
        std::min(static_cast<double>(frame.width) / kScreenWidth, static_cast<double>(frame.height) / kScreenHeight);
    const int width = static_cast<int>(std::lround(kScreenWidth * scale));
    const int height = static_cast<int>(std::lround(kScreenHeight * scale));
    const Box fitted{(frame.width - width) / 2, (frame.height - height) / 2, width, height};
    const int window_x = (frame.width - kScreenWidth) / 2;
    const int window_y = (frame.height - kScreenHeight) / 2;
    Box expected = fitted;
    if (setup.desktop == "xvfb") {
        expected = setup.overSdl3()
                       ? Box{window_x, window_y, kScreenWidth, kScreenHeight}
                       : Box{window_x + fitted.x, window_y + kScreenHeight - fitted.y - height, width, height};
    }
    // A window manager may still be taking the window to full screen when the
    // grid first shows, so the pictures are read until one is as expected,
    // for at most kFullScreenTimeout.
    const auto full_screen_by = std::chrono::steady_clock::now() + kFullScreenTimeout;
    while (!pictureIn(frame, expected).empty() && std::chrono::steady_clock::now() < full_screen_by) {
        x.waitForFrames(1, kFrameTimeout);
        frame = x.capture();
    }
    const std::string differs = pictureIn(frame, expected);
    EXPECT_EQ(differs, "") << "on " << setup.desktop << ", read again for up to " << kFullScreenTimeout.count()
                           << " ms, as a window manager may still be taking the window to full screen (frame kept in "
                           << keepFrame(frame) << ")";
    x.press("Escape");
    EXPECT_EQ(endingWithin(*viewer, kExitTimeout), "exit status 0");
    EXPECT_EQ(viewer->output(), "");
}

// With no display to show it on, or one that does not answer, the viewer says
// so and ends at once, on every runtime, however SDL got there, and writes
// nothing else: no terminal control codes, so a terminal is left as it was.
// The reason for a driver the user named is the library's own, and differs by
// runtime. A driver the user named is theirs, even one that shows nothing.
TEST(StartupFailure, WithoutADisplayItSaysSoAndEnds)
{
    // How long the viewer may take to give up: SDL's start-up and shut-down.
    constexpr milliseconds kGiveUpWithin{2000};
    // How long a viewer on a driver that shows nothing is watched running.
    constexpr milliseconds kRunsUnseenFor{2000};
    // For each kind of runtime, the line expected on standard output, whole;
    // nullptr when the viewer should go on running.
    struct Case {
        const char* name;
        const char* driver;   // SDL_VIDEODRIVER, nullptr: unset
        const char* display;  // DISPLAY, nullptr: unset
        const char* term;     // TERM, nullptr: unset
        const char* classic;
        const char* compat;  // sdl12-compat over SDL 2
        const char* sdl3;    // sdl12-compat over sdl2-compat over SDL 3
    };
    // What ssh passes on from a terminal; a terminal type Debian always has.
    constexpr const char* kSshTerm = "xterm-256color";
    // A display no X server holds: the tests' servers take the lowest free
    // numbers.
    constexpr const char* kNoServer = ":9999";
    const char* const text_mode_fallback =
        "Unable to set 1280x1024 video: no display found (SDL fell back to its caca video driver, "
        "which shows nothing)";
    const char* const offscreen_fallback =
        "Unable to set 1280x1024 video: no display found (SDL fell back to its offscreen video driver, "
        "which shows nothing)";
    const char* const no_device = "Unable to init SDL: No available video device";
    const char* const no_opengl =
        "Unable to set 1280x1024 video: OpenGL support is either not configured in SDL or not available in "
        "current SDL video driver (dummy) or platform";
    const Case cases[] = {
        // The classic library falls back to caca, a text-mode driver, SDL 2
        // to its offscreen driver, which the viewer refuses; SDL 3 to none.
        {"no display at all", nullptr, nullptr, kSshTerm, text_mode_fallback, offscreen_fallback, no_device},
        {"no display, no TERM, as from cron", nullptr, nullptr, nullptr, text_mode_fallback, offscreen_fallback,
         no_device},
        {"a display that does not answer", nullptr, kNoServer, kSshTerm, text_mode_fallback, offscreen_fallback,
         no_device},
        {"x11 named, no X display", "x11", nullptr, kSshTerm, no_device, "Unable to init SDL: x11 not available",
         "Unable to init SDL: x11 not available"},
        {"a driver that does not exist", "nosuch", nullptr, kSshTerm, no_device,
         "Unable to init SDL: nosuch not available", "Unable to init SDL: nosuch not available"},
        {"dummy named: no OpenGL", "dummy", nullptr, kSshTerm, "Unable to set 1280x1024 video: OpenGL not available",
         no_opengl, no_opengl},
        {"offscreen named: honoured where it exists", "offscreen", nullptr, kSshTerm, no_device, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment = runtimeEnvironment(XServer{});
        environment["DISPLAY"] = c.display == nullptr ? std::nullopt : std::optional<std::string>(c.display);
        environment["WAYLAND_DISPLAY"] = std::nullopt;
        environment["SDL_VIDEODRIVER"] = c.driver == nullptr ? std::nullopt : std::optional<std::string>(c.driver);
        environment["TERM"] = c.term == nullptr ? std::nullopt : std::optional<std::string>(c.term);
        const char* line = c.classic;
        if (setup.compat()) line = setup.overSdl3() ? c.sdl3 : c.compat;
        ViewerProcess viewer(setup.viewer, environment);
        if (line == nullptr) {
            EXPECT_EQ(endingWithin(viewer, kRunsUnseenFor), "still running after 2000 ms");
            viewer.sendSignal(SIGTERM);
            const std::string ending = endingWithin(viewer, kExitTimeout);
            // SDL 3's offscreen driver unloads Mesa's EGL at SDL_Quit while
            // llvmpipe's threads still run, and about half of all quits crash
            // there: a bare SDL 1.2 program that sets an OpenGL mode on it
            // and quits does the same. It must still end, and by nothing but
            // a segmentation fault (the sanitizers report it and exit).
            const bool offscreen_over_sdl3 =
                setup.overSdl3() && c.driver != nullptr && std::string(c.driver) == "offscreen";
            const bool segfault = ending == "killed by signal 11 (Segmentation fault)" ||
                                  (ending.rfind("exit status ", 0) == 0 &&
                                   viewer.errors().find("AddressSanitizer: SEGV") != std::string::npos);
            if (!(offscreen_over_sdl3 && segfault)) {
                EXPECT_EQ(ending, "exit status 0");
            }
            EXPECT_EQ(viewer.output(), "");
            continue;
        }
        EXPECT_EQ(endingWithin(viewer, kGiveUpWithin), "exit status 1");
        EXPECT_EQ(viewer.output(), std::string(line) + "\n");
        EXPECT_EQ(viewer.errors().find('\x1b'), std::string::npos)
            << "terminal control codes on standard error: " << viewer.errors();
    }
}

}  // namespace

}  // namespace e2e

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    using e2e::Setup;
    std::vector<e2e::Option<Setup>> options = e2e::runtimeOptions<Setup>();
    options.insert(options.end(), {
                                      {"--xvfb-dir=", &Setup::xvfb_dir},
                                      {"--small-xvfb-dir=", &Setup::small_xvfb_dir},
                                      {"--desktop=", &Setup::desktop},
                                      {"--watch=", &Setup::watch},
                                      {"--compositing=", &Setup::compositing},
                                      {"--pointer-slack=", &Setup::pointer_slack},
                                  });
    const Setup& setup = e2e::setup;
    return e2e::runTests(
        argc, argv, options, e2e::setup, [&setup] { return setup.desktop + "." + setup.runtime; },
        [&setup] { return "runtime: " + setup.described() + ", " + setup.sdl_library; });
}
