// End-to-end tests on native Wayland: the real gridwalk binary on
// sdl12-compat as a client of headless mutter, with input through mutter's
// RemoteDesktop interface and the monitor's frames read back through its
// ScreenCast. Over SDL 3 it gets what a GNOME session gives, both displays,
// and goes to Wayland by itself; over SDL 2, which would pick X11, it gets
// SDL_VIDEODRIVER=wayland and no X display. Run once per sdl12-compat
// runtime; the command line says which.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checks.h"
#include "grid_model.h"
#include "mutter_remote.h"
#include "options.h"
#include "viewer_process.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// What the command line gives: the binary and the SDL 1.2 runtime, mutter's
// directory and the helper.
struct Setup : Runtime {
    // Where tests/e2e/desktops/mutter-screencast.sh runs mutter: DIR/env.
    std::string mutter_dir;
    std::string helper;

    // How the viewer was pointed at Wayland, for messages.
    std::string how() const
    {
        return overSdl3() ? "with X11 there too, as SDL 3 picks it by default" : "with SDL_VIDEODRIVER=wayland";
    }
};
Setup setup;

// A step, in world units.
constexpr double kStep = 0.75;
// Where the pointer is put before each start: the screen's top-left corner,
// 640 left of and 512 above the centre. SDL reads the pointer there whether
// the first frame comes before or after the pointer enters the window (a
// race: before it, SDL still has the pointer at its own starting (0, 0)),
// so the first frame is the same either way: turned 0.640 rad left, its
// target raised 1.024 (0.001 rad and 0.002 units a pixel).
constexpr int kStartPointerX = 0;
constexpr int kStartPointerY = 0;
constexpr double kFirstTurnRad = -0.640;
constexpr double kFirstRaise = 1.024;
// Frames of the monitor to wait after an input before judging the picture:
// the first may have been under way when the input arrived, the second takes
// it in; the rest allow for mutter showing a frame of the viewer's late. The
// picture must then also stay the same over kFramesToConfirm more.
constexpr int kFramesToSettle = 4;
constexpr int kFramesToConfirm = 2;
// Frames after that a view at rest is watched for, in case it keeps moving.
constexpr int kFramesAtRest = 5;
// Generous bounds on waits that end early when things go well. The helper's
// first start on a fresh machine builds GStreamer's plugin registry.
constexpr milliseconds kHelperTimeout{90000};
constexpr milliseconds kStartTimeout{30000};
constexpr milliseconds kExitTimeout{10000};
// The viewer's environment: mutter's Wayland socket, runtime directory and
// bus (without a bus of its own SDL 2 may start one through dbus-launch, and
// leave it running), and the runtime under test. Over SDL 3, mutter's X
// display too, as a GNOME session has it: SDL 3 picks Wayland first. Over
// SDL 2, which picks X11 first, SDL is told to use Wayland, with no X display
// to fall back on.
std::map<std::string, std::optional<std::string>> viewerEnvironment(const std::map<std::string, std::string>& mutter,
                                                                    const std::string& x_display)
{
    std::map<std::string, std::optional<std::string>> environment;
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"}) {
        const auto found = mutter.find(name);
        environment[name] = found == mutter.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    if (setup.overSdl3()) {
        environment["SDL_VIDEODRIVER"] = std::nullopt;
        environment["DISPLAY"] = x_display;
    } else {
        environment["SDL_VIDEODRIVER"] = "wayland";
        environment["DISPLAY"] = std::nullopt;
        environment["XAUTHORITY"] = std::nullopt;
    }
    environment["LD_LIBRARY_PATH"] = setup.libraryPath();
    return environment;
}

// "" when the running viewer has loaded the runtime under test; otherwise
// what it loaded. Which video driver SDL took is not told by the libraries
// mapped: Debian's SDL 2 links Wayland's own, so they are there before main
// whatever the driver. The environment decides it: over SDL 2 it gives no X
// display; over SDL 3 it gives both, as a GNOME session does, and SDL 3
// takes Wayland first.
std::string runtimeCheck(const ViewerProcess& viewer)
{
    const std::string runtime = setup.check(viewer);
    return runtime.empty() ? "" : runtime + ", on Wayland";
}

// The start pose moved `forward` steps ahead and `right` steps to the right.
Pose walkedAndStrafed(int forward, int right)
{
    Pose pose = startPose();
    for (Point3* point : {&pose.eye, &pose.target}) {
        point->z -= kStep * forward;
        point->x += kStep * right;
    }
    return pose;
}

// One viewer on mutter, started with the pointer at the screen's corner and
// judged ready once the monitor shows the grid.
class Wayland : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutter_ = readEnvironmentFile(setup.mutter_dir + "/env");
        ASSERT_EQ(mutter_.count("WAYLAND_DISPLAY"), 1U)
            << "no mutter recorded in " << setup.mutter_dir << "/env: is the fixture wayland_mutter_start run?";
        std::ifstream display_file(setup.mutter_dir + "/display");
        ASSERT_TRUE(std::getline(display_file, x_display_)) << "no X display recorded in " << setup.mutter_dir;
        const std::map<std::string, std::string> helper_environment = {
            {"DBUS_SESSION_BUS_ADDRESS", mutter_["DBUS_SESSION_BUS_ADDRESS"]},
            {"XDG_RUNTIME_DIR", mutter_["XDG_RUNTIME_DIR"]},
        };
        remote_ = std::make_unique<MutterRemote>(setup.helper, helper_environment, kHelperTimeout);
        ASSERT_EQ(remote_->error(), "");
        start();
    }

    void TearDown() override
    {
        if (viewer_ && viewer_->running()) {
            remote_->key(kEvdevEscape, true);
            remote_->key(kEvdevEscape, false);
            viewer_->waitForEnd(kExitTimeout);
        }
    }

    void start()
    {
        ASSERT_EQ(remote_->place(kStartPointerX, kStartPointerY), "");
        viewer_ = std::make_unique<ViewerProcess>(setup.viewer, viewerEnvironment(mutter_, x_display_));
        ASSERT_EQ(waitForGrid(), "");
        ASSERT_EQ(runtimeCheck(*viewer_), "");
    }

    // Waits until the viewer just started shows the grid: its first frames
    // may be black, drawn before the grid, and before them mutter shows
    // nothing new at all. "" then, otherwise why not.
    std::string waitForGrid()
    {
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        std::string why;
        while (true) {
            if (!viewer_->running()) {
                return "the viewer ended at start-up, on " + setup.described() + " " + setup.how() + ": " +
                       endingWithin(*viewer_, milliseconds(0)) + "\nstdout: " + viewer_->output() +
                       "\nstderr: " + viewer_->errors();
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return "no grid on mutter's monitor " + std::to_string(kStartTimeout.count()) +
                       " ms after the viewer's start (last: " + why + ")";
            }
            const std::optional<Frame> frame = remote_->capture(milliseconds(500), &why);
            if (frame && showsGrid(*frame)) {
                return "";
            }
            if (!remote_->error().empty()) {
                return remote_->error();
            }
            if (frame) {
                why = "a frame without the grid";
            }
        }
    }

    // The picture once the viewer has taken in everything sent so far and
    // holds still. Fails the test, and returns an empty frame, when it keeps
    // changing or the monitor shows no more frames.
    Frame settled()
    {
        const auto deadline = std::chrono::steady_clock::now() + kFrameTimeout;
        std::string why = remote_->waitForFrames(kFramesToSettle, kFrameTimeout);
        std::optional<Frame> before;
        if (why.empty()) {
            before = remote_->capture(kFrameTimeout, &why);
        }
        while (before) {
            if (std::chrono::steady_clock::now() >= deadline) {
                why = "the picture kept changing for " + std::to_string(kFrameTimeout.count()) + " ms";
                break;
            }
            why = remote_->waitForFrames(kFramesToConfirm, kFrameTimeout);
            std::optional<Frame> after;
            if (why.empty()) {
                after = remote_->capture(kFrameTimeout, &why);
            }
            if (after && *after == *before) {
                return *after;
            }
            before = std::move(after);
        }
        ADD_FAILURE() << "no settled picture: " << why;
        return Frame{};
    }

    // Escape, and the viewer's ending.
    Ending quit()
    {
        EXPECT_EQ(remote_->key(kEvdevEscape, true), "");
        EXPECT_EQ(remote_->key(kEvdevEscape, false), "");
        return viewer_->waitForEnd(kExitTimeout).value_or(Ending{false, 0, 0});
    }

    // Turns the view from the first frame's back to the start pose, 640
    // right and 512 down, in two moves, each taken in before the next: in
    // one frame they would end on the screen's edge, where SDL stops the
    // pointer a pixel short.
    void backToStartPose()
    {
        ASSERT_EQ(remote_->move(320, 256), "");
        expectGrid(settled(), looked(-0.32, 0.512));
        ASSERT_EQ(remote_->move(320, 256), "");
        expectGrid(settled(), startPose());
    }

    std::map<std::string, std::string> mutter_;
    // Its Xwayland's display, ":N".
    std::string x_display_;
    std::unique_ptr<MutterRemote> remote_;
    std::unique_ptr<ViewerProcess> viewer_;
};

TEST_F(Wayland, FirstFrameIsTurnedByThePointersOffsetFromTheCentre)
{
    const Frame frame = settled();
    EXPECT_EQ(strayColour(frame), "");
    expectGrid(frame, looked(kFirstTurnRad, kFirstRaise));
}

TEST_F(Wayland, RelativeMotionTurnsAndTiltsTheViewOnce)
{
    // Each move is relative, as a mouse makes it; the pose is the sum of all
    // moves so far and the first frame's, 0.001 rad of turn and 0.002 units
    // of target height a pixel.
    struct Case {
        const char* name;
        int dx, dy;
        double right_rad, up;
    };
    const Case cases[] = {
        {"right 320, down 256: half way back from the first frame", 320, 256, -0.32, 0.512},
        {"right 320, down 256 again: the start pose", 320, 256, 0.0, 0.0},
        {"right 100 turns right: the line x = 0 moves left", 100, 0, 0.1, 0.0},
        {"left 250 turns back past the start", -250, 0, -0.15, 0.0},
        {"up 100 raises the view: the horizon moves down", 0, -100, -0.15, 0.2},
        {"down 300 lowers it below level", 0, 300, -0.15, -0.4},
        {"a diagonal turns and tilts at once", 40, 60, -0.11, -0.52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(remote_->move(c.dx, c.dy), "");
        const Frame after_move = settled();
        expectGrid(after_move, looked(c.right_rad, c.up));
        // The motion is taken once: with the mouse still, frames later the
        // view has not moved on.
        ASSERT_EQ(remote_->waitForFrames(kFramesAtRest, kFrameTimeout), "");
        std::string why;
        const std::optional<Frame> later = remote_->capture(kFrameTimeout, &why);
        ASSERT_TRUE(later.has_value()) << why;
        EXPECT_TRUE(*later == after_move) << "the view kept moving with the pointer at rest";
    }
}

TEST_F(Wayland, HeldKeyWalksWholeStepsOfThreeQuarters)
{
    // From the start pose, each key in turn, the position adding up. A hold
    // of 150 ms brings about 5 steps; the picture repeats every 20 (three
    // grid lines), far outside the range looked at. A hold the machine
    // stretched further is held again on a fresh viewer (judgeableHold),
    // back at the start pose.
    constexpr long kHoldMs = 150;
    backToStartPose();
    struct Case {
        const char* name;
        int key;
        int forward, right;  // the direction of one step
    };
    const Case cases[] = {
        {"W walks forward", kEvdevW, 1, 0},
        {"S backs off", kEvdevS, -1, 0},
        {"D steps right: the line x = 0 moves left", kEvdevD, 0, 1},
        {"A steps left: the line x = 0 moves right", kEvdevA, 0, -1},
    };
    int forward = 0;
    int right = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hold = [this, &c]() -> std::optional<long> {
            long held_ms = 0;
            const std::string error = remote_->hold(c.key, kHoldMs, &held_ms);
            if (!error.empty()) {
                ADD_FAILURE() << error;
                return std::nullopt;
            }
            return held_ms;
        };
        const auto fresh = [this, &forward, &right] {
            if (quit().describe() != "exit status 0") {
                ADD_FAILURE() << "the viewer did not quit with status 0";
                return false;
            }
            start();
            if (!HasFatalFailure()) {
                backToStartPose();
            }
            forward = 0;
            right = 0;
            return !HasFatalFailure();
        };
        const std::optional<long> held_ms = judgeableHold(kHoldMs, hold, fresh);
        ASSERT_TRUE(held_ms.has_value());
        const auto after = [&](int steps) {
            return walkedAndStrafed(forward + c.forward * steps, right + c.right * steps);
        };
        std::string why;
        const std::optional<int> steps = stepsShown(settled(), after, 1, mostStepsFor(*held_ms), &why);
        ASSERT_TRUE(steps.has_value()) << why << " (held " << *held_ms << " ms)";
        std::printf("%s: %d steps in %ld ms\n", c.name, *steps, *held_ms);
        forward += c.forward * *steps;
        right += c.right * *steps;
    }
}

TEST_F(Wayland, QuitsWithStatusZeroAndPrintsNothing)
{
    expectQuitsEachWay(
        viewer_, [this] { start(); },
        [this] {
            EXPECT_EQ(remote_->key(kEvdevEscape, true), "");
            EXPECT_EQ(remote_->key(kEvdevEscape, false), "");
        },
        kExitTimeout);
}

}  // namespace

}  // namespace e2e

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    using e2e::Setup;
    std::vector<e2e::Option<Setup>> options = e2e::runtimeOptions<Setup>();
    options.insert(options.end(), {{"--mutter-dir=", &Setup::mutter_dir}, {"--helper=", &Setup::helper}});
    const Setup& setup = e2e::setup;
    return e2e::runTests(
        argc, argv, options, e2e::setup, [&setup] { return "wayland." + setup.runtime; },
        [&setup] {
            return "runtime: " + setup.described() + ", " + setup.sdl_library + ", natively on Wayland under mutter " +
                   setup.how();
        });
}
