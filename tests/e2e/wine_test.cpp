// End-to-end tests of the Windows release: gridwalk.exe from the zip, under
// Wine on the tests' X server, driven through XTest and read back from the
// screen like the Linux viewer, and judged by the same grid model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "checks.h"
#include "grid_model.h"
#include "options.h"
#include "viewer_process.h"
#include "x_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// What the command line gives: wine.sh, the folder its `start` filled, and
// the X servers (folders holding their display, ":N").
struct Setup {
    std::string wine_script;
    std::string wine_dir;
    std::string xvfb_dir;
    std::string small_xvfb_dir;
};
Setup setup;

// Frames to wait after an input before judging the picture, as on Linux.
constexpr int kFramesToSettle = 3;
// Generous bounds: Wine's start-up, with a wineserver of its own, and its
// ending take seconds where the Linux viewer takes a fraction of one.
constexpr milliseconds kStartTimeout{60000};
constexpr milliseconds kExitTimeout{20000};
// How long a walking key is held, in ms: at most 4 key-downs (at 0, 10, 40
// and 70 ms), well below what judgeableHold's bound must keep out.
constexpr long kHoldMs = 100;

std::string display(const std::string& dir) { return firstLine(dir + "/display"); }

// The executable as unpacked from the zip; SDLmain writes stdout.txt beside it.
std::filesystem::path exe() { return firstLine(setup.wine_dir + "/exe"); }
std::filesystem::path stdoutTxt() { return exe().parent_path() / "stdout.txt"; }

// gridwalk.exe through wine.sh, on the display given, in the tests' prefix.
std::unique_ptr<ViewerProcess> startViewer(const std::string& display_name)
{
    std::filesystem::remove(stdoutTxt());
    return std::make_unique<ViewerProcess>(setup.wine_script, std::map<std::string, std::optional<std::string>>{
                                                                  {"DISPLAY", display_name},
                                                                  {"GRIDWALK_EXE", exe().string()},
                                                                  {"WINEPREFIX", setup.wine_dir + "/prefix"},
                                                                  {"SDL_STDIO_REDIRECT", std::nullopt},
                                                                  {"SDL_VIDEODRIVER", std::nullopt},
                                                              });
}

// One gridwalk.exe on the full-size server, started with the pointer at the
// centre: under Wine the first frame takes the pointer's position on the
// screen, wherever it was, as an offset from the centre. Where the first
// frame comes before Wine has told SDL where the pointer is (seen on Wine
// 10), SDL takes it for (0, 0), the corner, as it does on any system before
// the pointer's first motion, and the view starts turned by (-640, -512):
// that is said in the test's output and the view turned back, since every
// test begins from the start pose.
class WineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = std::make_unique<XSession>(display(setup.xvfb_dir));
        ASSERT_EQ(x_->error(), "");
        start();
    }

    void TearDown() override
    {
        if (viewer_ && viewer_->running()) {
            x_->press("Escape");
            viewer_->waitForEnd(kExitTimeout);
        }
    }

    // A viewer that draws its first frame, or part of it, then nothing,
    // Escape unheard (seen once in CI on Wine 10), fails its test, its
    // account kept: mayStartAgain knows no defect under Wine.
    void start()
    {
        for (int attempt = 1;; ++attempt) {
            startOnce();
            if (HasFatalFailure()) return;
            if (x_->waitForFrames(kFramesToSettle, kFrameTimeout)) {
                break;
            }
            const std::string account = "gridwalk.exe stopped drawing after its first frame (screen kept in " +
                                        keepFrame(x_->capture()) + ")\nwine: " + viewer_->errors();
            ASSERT_TRUE(viewer_->running()) << "gridwalk.exe ended: " << endingWithin(*viewer_, milliseconds(0));
            if (!mayStartAgain(attempt, account)) {
                return;
            }
            viewer_.reset();
            shown_ = false;
        }
        first_ = x_->capture();
        if (compareWithGrid(first_, startPose()).empty()) {
            return;
        }
        ASSERT_EQ(compareWithGrid(first_, lookedByPointer(-kCentreX, -kCentreY)), "")
            << "the first frame is neither the start pose nor the corner's turn (frame kept in " << keepFrame(first_)
            << ")";
        std::printf("first frame turned by (%d, %d): drawn before Wine told SDL where the pointer is; turned back\n",
                    -kCentreX, -kCentreY);
        first_turned_ = true;
        // In two moves from the centre: one of (640, 512) would end on the
        // screen's edge, where the pointer stops short.
        for (int half = 0; half < 2; ++half) {
            x_->placePointer(kCentreX, kCentreY);
            ASSERT_TRUE(x_->waitForFrames(kFramesToSettle, kFrameTimeout)) << "gridwalk.exe stopped drawing";
            x_->movePointerBy(kCentreX / 2, kCentreY / 2);
        }
        expectGrid(settled(), startPose());
    }

    void startOnce()
    {
        x_->placePointer(kCentreX, kCentreY);
        viewer_ = startViewer(display(setup.xvfb_dir));
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (!shown_) {
            ASSERT_TRUE(viewer_->running())
                << "gridwalk.exe ended at start-up: " << endingWithin(*viewer_, milliseconds(0))
                << "\nstdout.txt: " << readText(stdoutTxt()) << "\nwine: " << viewer_->errors();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "no grid on the screen after " << kStartTimeout.count() << " ms (screen kept in "
                << keepFrame(x_->capture()) << ")";
            if (x_->waitForFrames(1, milliseconds(200))) {
                const Frame frame = x_->capture();
                shown_ = std::find(frame.pixels.begin(), frame.pixels.end(), kGridRgb) != frame.pixels.end();
            }
        }
    }

    Frame settled()
    {
        EXPECT_TRUE(x_->waitForFrames(kFramesToSettle, kFrameTimeout)) << "gridwalk.exe stopped drawing";
        return x_->capture();
    }

    // Escape, and how the viewer ended.
    std::string quit()
    {
        x_->press("Escape");
        std::string ending = endingWithin(*viewer_, kExitTimeout);
        if (ending == "killed by signal 9 (Killed)") {
            // Named, not excused: the test still fails.
            std::printf("wine: wineserver kills a process still exiting 0.48 s on (docs/windows.md)\n");
        }
        return ending;
    }

    std::unique_ptr<XSession> x_;
    std::unique_ptr<ViewerProcess> viewer_;
    bool shown_ = false;
    // The last start's first frame, and whether it was the corner's turn.
    Frame first_;
    bool first_turned_ = false;
};

TEST_F(WineTest, FirstFrameIsTheStartPoseInTheLinuxViewersPixels)
{
    EXPECT_EQ(strayColour(first_), "") << "frame kept in " << keepFrame(first_);
    expectGrid(first_, first_turned_ ? lookedByPointer(-kCentreX, -kCentreY) : startPose());
}

TEST_F(WineTest, PointerMovesTurnAndTiltTheView)
{
    // Each move from the centre, the pointer first put there by the tests:
    // under openbox, moves made from wherever the viewer's own warp back had
    // left the pointer showed views off by more than the move. At the centre
    // the viewer sees no offset.
    int sum_x = 0;
    int sum_y = 0;
    for (const PointerMove& c : kPointerMoves) {
        SCOPED_TRACE(c.name);
        x_->placePointer(kCentreX, kCentreY);
        ASSERT_TRUE(x_->waitForFrames(kFramesToSettle, kFrameTimeout));
        x_->movePointerBy(c.dx, c.dy);
        sum_x += c.dx;
        sum_y += c.dy;
        const Frame after = settled();
        expectGrid(after, lookedByPointer(sum_x, sum_y));
        // Taken once: with the mouse still, the view stays.
        ASSERT_TRUE(x_->waitForFrames(10, kFrameTimeout));
        EXPECT_TRUE(x_->capture() == after) << "the view kept moving with the pointer at rest";
    }
}

TEST_F(WineTest, HeldKeysWalkWholeStepsEachWay)
{
    // Each key from the start pose, in a viewer of its own; held kHoldMs, it
    // takes a step on its key-down and on each of SDL's repeats. A hold the
    // machine stretched further is held again on a fresh viewer
    // (judgeableHold).
    struct Case {
        const char* key;
        Pose (*pose_after)(int);
        int sign;
    };
    const Case cases[] = {{"w", walked, 1}, {"s", walked, -1}, {"a", strafed, -1}, {"d", strafed, 1}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto fresh = [this] {
            const std::string ending = quit();
            if (ending != "exit status 0") {
                ADD_FAILURE() << "gridwalk.exe did not quit with status 0: " << ending;
                return false;
            }
            shown_ = false;
            start();
            return !HasFatalFailure();
        };
        if (!first) {
            ASSERT_TRUE(fresh());
        }
        first = false;
        const auto hold = [this, &c]() -> std::optional<long> {
            const auto pressed = std::chrono::steady_clock::now();
            x_->key(c.key, true);
            std::this_thread::sleep_for(milliseconds(kHoldMs));
            x_->key(c.key, false);
            return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - pressed).count();
        };
        const std::optional<long> held = judgeableHold(kHoldMs, hold, fresh);
        ASSERT_TRUE(held.has_value());
        std::string why;
        const int most = mostStepsFor(*held);
        const std::optional<int> steps = c.sign > 0 ? stepsShown(settled(), c.pose_after, 1, most, &why)
                                                    : stepsShown(settled(), c.pose_after, -most, -1, &why);
        EXPECT_TRUE(steps.has_value()) << why << " (held " << *held << " ms)";
    }
}

TEST_F(WineTest, EscapeQuitsWithStatusZeroAndWritesNothing)
{
    EXPECT_EQ(quit(), "exit status 0");
    // SDLmain removes the files it redirected to when they stay empty.
    EXPECT_FALSE(std::filesystem::exists(stdoutTxt())) << readText(stdoutTxt());
}

// A screen smaller than the mode: the line goes where SDLmain sends standard
// output, stdout.txt beside the executable, with Windows' line end.
TEST(WineStartupFailure, ScreenTooSmallForTheMode)
{
    const std::unique_ptr<ViewerProcess> viewer = startViewer(display(setup.small_xvfb_dir));
    EXPECT_EQ(endingWithin(*viewer, kExitTimeout), "exit status 1");
    EXPECT_EQ(readText(stdoutTxt()), "Unable to set 1280x1024 video: No video mode large enough for 1280x1024\r\n");
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    using e2e::Setup;
    const std::vector<e2e::Option<Setup>> options = {
        {"--wine-script=", &Setup::wine_script},
        {"--wine-dir=", &Setup::wine_dir},
        {"--xvfb-dir=", &Setup::xvfb_dir},
        {"--small-xvfb-dir=", &Setup::small_xvfb_dir},
    };
    return e2e::runTests(
        argc, argv, options, e2e::setup, [] { return std::string("wine"); },
        [] { return std::string("gridwalk.exe from the Windows zip, under Wine"); });
}
