// End-to-end tests of the browser release: the page from the zip, served on
// 127.0.0.1, in Chromium with a window under openbox on the tests' own X
// server, driven through XTest and read back from the screen like the Linux
// viewer, and judged by the same grid model. The page's notes are read from
// Chromium's console (each is logged as "gridwalk: TEXT").
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "checks.h"
#include "grid_model.h"
#include "options.h"
#include "viewer_process.h"
#include "x_session.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What the command line gives: browser.sh, the folder its `start` filled,
// and the Linux viewer's first frame as a binary PPM.
struct Setup {
    std::string browser_script;
    std::string browser_dir;
    std::string first_frame;
};
Setup setup;

// Frames drawn after which an unchanged picture counts as still.
constexpr int kStillFrames = 10;
// Bounds: Chromium's start and the page's load, with the wasm compiled, take
// seconds here; a frame or a note takes well under one.
constexpr milliseconds kStartTimeout{60000};
constexpr milliseconds kNoteTimeout{10000};
// The browser's notices of the full screen and the pointer lock lie over
// the top of the picture for a few seconds after the click (about 3 here).
constexpr milliseconds kNoticeTimeout{15000};
// How long W is held, in ms: well past the X server's own key repeat delay
// (set to 660 ms, then 25 a second, by browser.sh), so that the browser's
// repeats come, about 22 of them, and would show as steps beyond the most
// the viewer's repeat allows if they were let through. (With a hold of 1 s
// they were 8, against a slack of 6 in that bound.)
constexpr long kHoldMs = 1500;
// Steps looked for beyond that bound, to count the browser's repeats too.
constexpr int kStepsBeyond = 40;
// The first move of the walking test: a turned view, so that a number of
// steps and that number plus 20 (15 units, three grid squares straight
// ahead) do not draw the same picture.
constexpr int kWalkTurnPx = 100;
// Chromium ends within this after SIGTERM.
constexpr milliseconds kBrowserEndTimeout{10000};

constexpr const char* kStartNote = "Click to walk: W A S D to move, the mouse to look, Escape to quit";
constexpr const char* kFreeNote = "The mouse is free. Click to walk on, or press Escape once more to quit";
constexpr const char* kEndNote = "The walk has ended. Click or reload the page to walk again";
constexpr const char* kLocked = "pointer locked";
constexpr const char* kNoWebGlLine =
    "Unable to set 1280x1024 video: this browser gives the page no WebGL "
    "(it is turned off, or the graphics are not supported)";

std::string display() { return firstLine(setup.browser_dir + "/openbox/display"); }

// A binary PPM with 8-bit samples; width 0 when it cannot be read.
Frame readPpm(const std::string& path)
{
    Frame frame;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max_value = 0;
    in >> magic >> frame.width >> frame.height >> max_value;
    in.get();
    if (!in || magic != "P6" || max_value != 255) return Frame{};
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    for (std::uint32_t& pixel : frame.pixels) {
        unsigned char rgb[3] = {0, 0, 0};
        in.read(reinterpret_cast<char*>(rgb), 3);
        pixel = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    }
    return in ? frame : Frame{};
}

// "" when both are alike; else how many pixels differ and the first.
std::string pixelDifference(const Frame& seen, const Frame& expected)
{
    if (seen.width != expected.width || seen.height != expected.height) return "the sizes differ";
    long differing = 0;
    std::string first;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            if (seen.at(x, y) != expected.at(x, y)) {
                if (differing++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ, the first at " + first;
}

// The start pose turned right by kWalkTurnPx pixels of mouse, then walked
// `steps` steps of 0.15 times the eye-to-target vector, as the viewer walks.
Pose turnedAndWalked(int steps)
{
    Pose pose = lookedByPointer(kWalkTurnPx, 0);
    const double dx = pose.target.x - pose.eye.x;
    const double dz = pose.target.z - pose.eye.z;
    const double along = 0.15 * steps;
    pose.eye.x += along * dx;
    pose.eye.z += along * dz;
    pose.target.x += along * dx;
    pose.target.z += along * dz;
    return pose;
}

// A button-1 click where the pointer is, through XTest, on a connection of
// its own: the X session offers keys and motion only.
void click(const std::string& display_name)
{
    Display* connection = XOpenDisplay(display_name.c_str());
    ASSERT_NE(connection, nullptr) << "cannot open X display " << display_name;
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    XTestFakeButtonEvent(connection, 1, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

// One Chromium on the page, with a fresh profile, its window covering the
// screen, the page loaded and showing its first frame and its start note.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string not_built = readText(setup.browser_dir + "/not-built");
        if (!not_built.empty()) GTEST_SKIP() << not_built;
        x_ = std::make_unique<XSession>(display());
        ASSERT_EQ(x_->error(), "");
        reference_ = readPpm(setup.first_frame);
        ASSERT_EQ(reference_.width, 1280) << setup.first_frame << " is not a 1280-pixel-wide PPM";
    }

    void TearDown() override
    {
        if (browser_ && browser_->running()) {
            browser_->sendSignal(SIGTERM);
            browser_->waitForEnd(kBrowserEndTimeout);
        }
    }

    void start(const std::string& flags = "")
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string profile = setup.browser_dir + "/profiles/" + test->name();
        std::filesystem::remove_all(profile);
        std::filesystem::create_directories(profile);
        x_->placePointer(kCentreX, kCentreY);
        browser_ = std::make_unique<ViewerProcess>(setup.browser_script,
                                                   std::map<std::string, std::optional<std::string>>{
                                                       {"DISPLAY", display()},
                                                       {"GRIDWALK_WEB_URL", firstLine(setup.browser_dir + "/url")},
                                                       {"GRIDWALK_WEB_PROFILE", profile},
                                                       {"GRIDWALK_CHROMIUM_FLAGS", flags},
                                                   });
    }

    // Chromium with the page's start note and the grid on the screen.
    void startWalkable()
    {
        start();
        ASSERT_TRUE(waitForNote(kStartNote, kStartTimeout)) << console();
        const auto deadline = Clock::now() + kStartTimeout;
        bool shown = false;
        while (!shown && Clock::now() < deadline) {
            x_->waitForFrames(1, milliseconds(200));
            const Frame frame = x_->capture();
            shown = std::find(frame.pixels.begin(), frame.pixels.end(), kGridRgb) != frame.pixels.end();
        }
        ASSERT_TRUE(shown) << "no grid on the screen (kept in " << keepFrame(x_->capture()) << ")\n" << console();
    }

    // The click that takes the pointer lock and the full screen; returns once
    // the page has the lock and the screen is the Linux viewer's first frame,
    // every pixel of it. The browser's notices of the full screen and the
    // lock lie over the top of the picture for the first seconds; mouse
    // moves made meanwhile were seen to be lost, so the tests wait them out.
    void clickToWalk()
    {
        click(display());
        ASSERT_TRUE(waitForNote(kLocked, kNoteTimeout)) << console();
        const auto clicked = Clock::now();
        std::string difference = "not looked at";
        Frame frame;
        while (!difference.empty() && Clock::now() - clicked < kNoticeTimeout) {
            x_->waitForFrames(1, milliseconds(200));
            frame = x_->capture();
            difference = pixelDifference(frame, reference_);
        }
        ASSERT_EQ(difference, "") << "against the Linux viewer's first frame; the grid model: "
                                  << compareWithGrid(frame, startPose()) << " (kept in " << keepFrame(frame) << ")";
        std::printf("the screen was the Linux viewer's first frame %lld ms after the lock, the notices gone\n",
                    static_cast<long long>(std::chrono::duration_cast<milliseconds>(Clock::now() - clicked).count()));
    }

    // Whether the page has logged this note (or state) by now, waiting up to
    // timeout for it.
    bool waitForNote(const std::string& text, milliseconds timeout)
    {
        const std::string wanted = "\"gridwalk: " + text + "\"";
        const auto deadline = Clock::now() + timeout;
        while (console().find(wanted) == std::string::npos) {
            if (Clock::now() >= deadline || !browser_->running()) return false;
            std::this_thread::sleep_for(milliseconds(50));
        }
        return true;
    }

    std::string console() const { return browser_->errors(); }

    // The screen once it shows `pose`, or as it is when kFrameTimeout runs
    // out. Input reaches the picture here several frames later than on the
    // desktop (through the browser's processes and its compositor), so a
    // fixed count of frames would judge too early.
    Frame frameShowing(const Pose& pose)
    {
        const auto deadline = Clock::now() + kFrameTimeout;
        Frame frame = x_->capture();
        while (!compareWithGrid(frame, pose).empty() && Clock::now() < deadline) {
            x_->waitForFrames(1, milliseconds(200));
            frame = x_->capture();
        }
        return frame;
    }

    // The screen once kStillFrames frames have passed without a change.
    Frame still()
    {
        const auto deadline = Clock::now() + kFrameTimeout;
        Frame frame = x_->capture();
        for (;;) {
            EXPECT_TRUE(x_->waitForFrames(kStillFrames, kFrameTimeout)) << "the page stopped drawing";
            Frame next = x_->capture();
            if (next == frame || Clock::now() >= deadline) return next;
            frame = std::move(next);
        }
    }

    void press(const char* key)
    {
        x_->key(key, true);
        x_->key(key, false);
    }

    std::unique_ptr<XSession> x_;
    std::unique_ptr<ViewerProcess> browser_;
    Frame reference_;
};

TEST_F(BrowserTest, FirstFrameIsTheLinuxViewersFrameAndTheUnlockedMouseDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWalkable());
    // Moves over the page before the click: without the lock they are no
    // mouse look, and the view must still be the start pose after it.
    x_->movePointerBy(150, 60);
    x_->movePointerBy(-300, -200);
    ASSERT_TRUE(x_->waitForFrames(kStillFrames, kFrameTimeout));
    ASSERT_NO_FATAL_FAILURE(clickToWalk());
}

TEST_F(BrowserTest, MouseLookUnderPointerLockIsTheDesktopsTurn)
{
    ASSERT_NO_FATAL_FAILURE(startWalkable());
    ASSERT_NO_FATAL_FAILURE(clickToWalk());
    // Each move adds to the view so far: the pointer is the page's own under
    // the lock, warped back to the centre by the viewer after each frame.
    struct Case {
        const char* name;
        int dx, dy;
    };
    const Case cases[] = {
        {"right 100 turns right 0.100 rad", 100, 0},
        {"left 250 turns back past the start", -250, 0},
        {"up 100 raises the target 0.2", 0, -100},
        {"a diagonal down and right turns and lowers at once", 40, 160},
    };
    int sum_x = 0;
    int sum_y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x_->movePointerBy(c.dx, c.dy);
        sum_x += c.dx;
        sum_y += c.dy;
        const Frame after = frameShowing(lookedByPointer(sum_x, sum_y));
        EXPECT_EQ(compareWithGrid(after, lookedByPointer(sum_x, sum_y)), "") << "kept in " << keepFrame(after);
        // Taken once: with the mouse still, the view stays.
        ASSERT_TRUE(x_->waitForFrames(kStillFrames, kFrameTimeout));
        EXPECT_TRUE(x_->capture() == after) << "the view kept moving with the mouse at rest";
    }
}

TEST_F(BrowserTest, HeldWWalksAtTheViewersRepeatAndNotTheBrowsers)
{
    ASSERT_NO_FATAL_FAILURE(startWalkable());
    ASSERT_NO_FATAL_FAILURE(clickToWalk());
    x_->movePointerBy(kWalkTurnPx, 0);
    ASSERT_EQ(compareWithGrid(frameShowing(turnedAndWalked(0)), turnedAndWalked(0)), "");

    const auto pressed = Clock::now();
    x_->key("w", true);
    std::this_thread::sleep_for(milliseconds(kHoldMs));
    x_->key("w", false);
    const long held = std::chrono::duration_cast<milliseconds>(Clock::now() - pressed).count();
    const Frame frame = still();
    // One key-down and the repeats at 10 ms, then every 30 ms, and no more.
    const int most = mostStepsFor(held);
    int steps = 0;
    int matches = 0;
    for (int n = 1; n <= most + kStepsBeyond; ++n) {
        if (compareWithGrid(frame, turnedAndWalked(n)).empty()) {
            steps = n;
            ++matches;
        }
    }
    ASSERT_EQ(matches, 1) << "not one whole number of steps from 1 to " << most + kStepsBeyond << " (kept in "
                          << keepFrame(frame) << ")";
    std::printf("W held %ld ms walked %d steps; the viewer's repeat allows at most %d\n", held, steps, most);
    EXPECT_LE(steps, most) << "more steps than the viewer's repeat gives: the browser's own repeats came through";
    // Fewer than half would be no repeat at the viewer's pace at all (the
    // browser's alone give about 23 in the hold). The timers that repeat
    // the key may run late on a loaded machine, hence no closer bound.
    EXPECT_GE(steps, most / 2) << "too few steps for a repeat every 30 ms";
}

TEST_F(BrowserTest, EscapeLeavesTheFullScreenFirstThenEndsTheViewer)
{
    ASSERT_NO_FATAL_FAILURE(startWalkable());
    ASSERT_NO_FATAL_FAILURE(clickToWalk());
    press("Escape");
    ASSERT_TRUE(waitForNote(kFreeNote, kNoteTimeout)) << console();
    // The browser took that one: the viewer still draws.
    EXPECT_TRUE(x_->waitForFrames(kStillFrames, kFrameTimeout)) << "the page stopped drawing";
    EXPECT_EQ(console().find(kEndNote), std::string::npos) << "the first Escape ended the viewer";
    press("Escape");
    EXPECT_TRUE(waitForNote(kEndNote, kNoteTimeout)) << console();
}

TEST_F(BrowserTest, WithoutWebGlThePageShowsTheViewersFailureLine)
{
    start("--disable-webgl --disable-3d-apis");
    EXPECT_TRUE(waitForNote(kNoWebGlLine, kStartTimeout)) << console();
    // The line is on the screen, in white over black, not a blank canvas.
    const auto deadline = Clock::now() + kFrameTimeout;
    bool text = false;
    Frame frame;
    while (!text && Clock::now() < deadline) {
        x_->waitForFrames(1, milliseconds(200));
        frame = x_->capture();
        text = std::find(frame.pixels.begin(), frame.pixels.end(), 0xffffffU) != frame.pixels.end();
    }
    EXPECT_TRUE(text) << "no text on the screen (kept in " << keepFrame(frame) << ")";
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    using e2e::Setup;
    const std::vector<e2e::Option<Setup>> options = {
        {"--browser-script=", &Setup::browser_script},
        {"--browser-dir=", &Setup::browser_dir},
        {"--first-frame=", &Setup::first_frame},
    };
    return e2e::runTests(
        argc, argv, options, e2e::setup, [] { return std::string("chromium"); },
        [] { return std::string("the browser release in Chromium, with a window under openbox"); });
}
