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

#include "grid_model.h"
#include "options.h"
#include "viewer_process.h"
#include "x_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// What the command line gives: wine.sh, the folder its `prepare` filled, and
// the X servers (folders holding their display, ":N").
struct Setup {
    std::string wine_script;
    std::string wine_dir;
    std::string xvfb_dir;
    std::string small_xvfb_dir;
};
Setup setup;

constexpr int kCentreX = 640;
constexpr int kCentreY = 512;
// Frames to wait after an input before judging the picture, as on Linux.
constexpr int kFramesToSettle = 3;
// Generous bounds: Wine's start-up, with a wineserver of its own, and its
// ending take seconds where the Linux viewer takes a fraction of one.
constexpr milliseconds kStartTimeout{60000};
constexpr milliseconds kFrameTimeout{10000};
constexpr milliseconds kExitTimeout{20000};
// How many times a viewer whose first frame came before it knew the pointer,
// or that hung after it, is started, at most.
constexpr int kStarts = 3;
// Where a start-up tried again is written down, as by the Linux tests.
constexpr const char* kStartUpRetryLog = "start-up-retries.log";
// How long a walking key is held, in ms.
constexpr long kHoldMs = 100;

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file's first line, without its end.
std::string firstLine(const std::string& path)
{
    const std::string text = readText(path);
    return text.substr(0, text.find('\n'));
}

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

std::string endingWithin(ViewerProcess& viewer, milliseconds timeout)
{
    const std::optional<Ending> ending = viewer.waitForEnd(timeout);
    return ending ? ending->describe() : "still running after " + std::to_string(timeout.count()) + " ms";
}

// "" when every pixel is the background or the grid's colour.
std::string strayColour(const Frame& frame)
{
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.at(x, y) != kBlackRgb && !frame.isGrid(x, y)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is neither black nor the grid";
            }
        }
    }
    return "";
}

// Keeps a frame a test failed on in the working directory; returns its name.
std::string keepFrame(const Frame& frame)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    static int kept = 0;
    std::string path =
        std::string(test->test_suite_name()) + "." + test->name() + ".wine." + std::to_string(++kept) + ".ppm";
    writePpm(frame, path);
    return path;
}

// Appends the account of a start-up hang, tried again, to kStartUpRetryLog,
// in the test's working directory, under the test's full name.
void logStartUpRetry(const std::string& account)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ofstream log(kStartUpRetryLog, std::ios::app);
    log << "start-up tried again, a hang: " << test->test_suite_name() << "." << test->name() << ".wine\n"
        << account << "\n";
}

// Fails the test, keeping the frame, when it does not show the grid from the pose.
void expectGrid(const Frame& frame, const Pose& pose)
{
    const std::string difference = compareWithGrid(frame, pose);
    EXPECT_EQ(difference, "") << "frame kept in " << keepFrame(frame);
}

// One gridwalk.exe on the full-size server, started with the pointer at the
// centre: under Wine the first frame takes the pointer's position on the
// screen, wherever it was, as an offset from the centre. Where the first
// frame comes before Wine has told SDL where the pointer is (seen on Wine
// 10), SDL takes it for (0, 0), the corner, and the view starts turned by
// (-640, -512); a viewer started so is started again, at most kStarts times
// in all, since every test begins from the start pose.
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
            x_->key("Escape", true);
            x_->key("Escape", false);
            viewer_->waitForEnd(kExitTimeout);
        }
    }

    void start()
    {
        for (int started = 1; started <= kStarts; ++started) {
            startOnce();
            if (HasFatalFailure()) return;
            // A hang, seen once in CI on Wine 10: the first frame drawn, or
            // part of it, then nothing, and Escape unheard. Such a viewer is
            // killed and started again, its account going into
            // kStartUpRetryLog, which ./test.sh reports.
            const bool drawing = x_->waitForFrames(kFramesToSettle, kFrameTimeout);
            if (!drawing && viewer_->running() && started < kStarts) {
                logStartUpRetry("gridwalk.exe stopped drawing after its first frame (screen kept in " +
                                keepFrame(x_->capture()) + ")\nwine: " + viewer_->errors());
                viewer_.reset();
                shown_ = false;
                continue;
            }
            EXPECT_TRUE(drawing) << "gridwalk.exe stopped drawing";
            first_ = x_->capture();
            if (compareWithGrid(first_, startPose()).empty() || started == kStarts) return;
            EXPECT_EQ(compareWithGrid(first_, lookedByPointer(-kCentreX, -kCentreY)), "")
                << "the first frame is neither the start pose nor the corner's turn (frame kept in "
                << keepFrame(first_) << ")";
            ASSERT_EQ(quit(), "exit status 0");
            shown_ = false;
        }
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
        x_->key("Escape", true);
        x_->key("Escape", false);
        return endingWithin(*viewer_, kExitTimeout);
    }

    std::unique_ptr<XSession> x_;
    std::unique_ptr<ViewerProcess> viewer_;
    bool shown_ = false;
    // The last start's first frame.
    Frame first_;
};

TEST_F(WineTest, FirstFrameIsTheStartPoseInTheLinuxViewersPixels)
{
    EXPECT_EQ(strayColour(first_), "") << "frame kept in " << keepFrame(first_);
    expectGrid(first_, startPose());
}

TEST_F(WineTest, PointerMovesTurnAndTiltTheView)
{
    // Each move from the centre, the pointer first put there by the tests:
    // under openbox, moves made from wherever the viewer's own warp back had
    // left the pointer showed views off by more than the move. At the centre
    // the viewer sees no offset; the view is the sum of the moves so far.
    struct Case {
        const char* name;
        int dx, dy;
    };
    const Case cases[] = {
        {"right 100 turns right 0.1 rad", 100, 0},
        {"left 250 turns back past the start", -250, 0},
        {"up 100 raises the target 0.2", 0, -100},
        {"a diagonal down and right turns and lowers at once", 40, 160},
    };
    int sum_x = 0;
    int sum_y = 0;
    for (const Case& c : cases) {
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
    // takes a step on its key-down and on each of SDL's repeats.
    struct Case {
        const char* key;
        Pose (*pose_after)(int);
        int sign;
    };
    const Case cases[] = {{"w", walked, 1}, {"s", walked, -1}, {"a", strafed, -1}, {"d", strafed, 1}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (!first) {
            ASSERT_EQ(quit(), "exit status 0");
            shown_ = false;
            start();
            if (HasFatalFailure()) {
                return;
            }
        }
        first = false;
        const auto pressed = std::chrono::steady_clock::now();
        x_->key(c.key, true);
        std::this_thread::sleep_for(milliseconds(kHoldMs));
        x_->key(c.key, false);
        const long held = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - pressed).count();
        const Frame frame = settled();
        int matches = 0;
        for (int steps = 1; steps <= mostStepsFor(held); ++steps) {
            matches += compareWithGrid(frame, c.pose_after(c.sign * steps)).empty() ? 1 : 0;
        }
        EXPECT_EQ(matches, 1) << "not one whole number of steps from 1 to " << mostStepsFor(held) << " (frame kept in "
                              << keepFrame(frame) << ")";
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
    const e2e::Option<Setup> options[] = {
        {"--wine-script=", &Setup::wine_script},
        {"--wine-dir=", &Setup::wine_dir},
        {"--xvfb-dir=", &Setup::xvfb_dir},
        {"--small-xvfb-dir=", &Setup::small_xvfb_dir},
    };
    return e2e::readOptions(argc, argv, options, e2e::setup) ? RUN_ALL_TESTS() : 2;
}
