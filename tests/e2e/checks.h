// What the end-to-end programs (on X, on Wayland, under Wine) share: the SDL
// runtime under test, the checks of a picture and of an ending, and the rules
// for starting a viewer again or holding a key again, each time said in the
// test's own output.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame.h"
#include "grid_model.h"
#include "options.h"
#include "viewer_process.h"

namespace e2e {

using Environment = std::map<std::string, std::optional<std::string>>;

// The viewer's screen and its centre, where it keeps the pointer, in pixels.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kCentreX = kScreenWidth / 2;
constexpr int kCentreY = kScreenHeight / 2;
// A generous bound on the wait for the viewer's next frames, which ends
// early when things go well.
constexpr std::chrono::milliseconds kFrameTimeout{10000};

// The SDL 1.2 runtime a program's tests run the viewer on, as the library
// itself told the build (tests/sdl_runtime.cpp), from the command line.
struct Runtime {
    std::string viewer;
    // The runtime's name, kind-version: classic-1.2.15.
    std::string runtime;
    std::string kind;
    // The SDL 2 version under sdl12-compat, "-" under the classic library,
    // and the SDL 3 version under that SDL 2 (sdl2-compat), "-" for none.
    std::string sdl2;
    std::string sdl3 = "-";
    // The library file's real path, and the LD_LIBRARY_PATH that makes the
    // loader pick it ("-": none, it is the default).
    std::string sdl_library;
    std::string sdl_library_dir;

    // sdl12-compat reads the pointer and scales the picture its own way.
    bool compat() const { return kind == "sdl12-compat"; }
    // SDL 3 beneath: it has no fallback driver without a display, and picks
    // Wayland before X11 where both are there.
    bool overSdl3() const { return sdl3 != "-"; }
    // How the runtime is called in messages: "sdl12-compat-1.2.68 over SDL 2.32.4".
    std::string described() const;
    // LD_LIBRARY_PATH for the viewer's environment: nullopt for the default.
    std::optional<std::string> libraryPath() const;
    // "" when the running viewer has loaded this runtime's library file and,
    // for sdl12-compat, SDL 2 under it and SDL 3 under that where the build
    // found it; otherwise what it loaded.
    std::string check(const ViewerProcess& process) const;
};

// What the program's kept frames and accounts are filed under after the
// test's name: its desktop and runtime, "openbox.classic-1.2.15", "wine".
void setRunName(const std::string& name);
// Prints what `text` gives once, as the tests start to run.
void sayOnceTestsRun(const std::function<std::string()>& text);

// The command line's options that fill a Runtime, for a program's setup
// that is one.
template <class Setup>
std::vector<Option<Setup>> runtimeOptions()
{
    return {
        {"--viewer=", &Setup::viewer},
        {"--runtime=", &Setup::runtime},
        {"--kind=", &Setup::kind},
        {"--sdl2=", &Setup::sdl2},
        {"--sdl3=", &Setup::sdl3},
        {"--sdl-library=", &Setup::sdl_library},
        {"--sdl-library-dir=", &Setup::sdl_library_dir},
    };
}

// A program's main, once gtest has taken its own flags: fills `setup` from
// the rest of the command line (2 at an option none of `options` names),
// names the run (setRunName) and runs the tests, saying `first` once they
// run (not while CTest lists them).
template <class Setup>
int runTests(int argc, char** argv, const std::vector<Option<Setup>>& options, Setup& setup,
             const std::function<std::string()>& run_name, const std::function<std::string()>& first)
{
    if (!readOptions(argc, argv, options, setup)) {
        return 2;
    }
    setRunName(run_name());
    sayOnceTestsRun(first);
    return RUN_ALL_TESTS();
}

// A file's whole text ("" where there is none), and its first line without
// its end.
std::string readText(const std::string& path);
std::string firstLine(const std::string& path);

bool showsGrid(const Frame& frame);
bool allBlack(const Frame& frame);
// "" when every pixel is the background or the grid's colour.
std::string strayColour(const Frame& frame);
// Keeps a frame in the working directory, named after the test, and returns
// the file's name.
std::string keepFrame(const Frame& frame);
// Fails the test, keeping the frame, when it does not show the grid from the pose.
void expectGrid(const Frame& frame, const Pose& pose);
// The one whole number of steps in [lo, hi] whose pose the frame shows, or
// nullopt with the reason, the frame kept, in *why.
std::optional<int> stepsShown(const Frame& frame, const std::function<Pose(int)>& pose_after, int lo, int hi,
                              std::string* why);
// How the viewer ended within `timeout`, in words, or that it did not.
std::string endingWithin(ViewerProcess& viewer, std::chrono::milliseconds timeout);

// The moves a pointer test makes in turn, each from the centre as a mouse
// makes it, in pixels (x right, y down); the view is the sum of all so far,
// 0.001 rad of turn and 0.002 units of target height a pixel.
struct PointerMove {
    const char* name;
    int dx, dy;
};
constexpr PointerMove kPointerMoves[] = {
    {"right 100 turns right 0.1 rad: the line x = 0 moves left", 100, 0},
    {"left 250 turns back past the start, to 0.15 rad left", -250, 0},
    {"up 100 raises the target 0.2: the horizon moves down", 0, -100},
    {"down 300 lowers it to 0.4 below level", 0, 300},
    {"a diagonal turns and tilts at once", 40, 60},
};

// How many times a test starts a viewer at most, where a documented defect
// of a library kept the one before from starting.
constexpr int kStarts = 3;

// Said of start `attempt` of a viewer that failed, in `account` (its
// threads' stacks for a hang): true when a library's defect that
// docs/testing.md documents was the cause, told by that defect's mark in the
// account, and a start is left (kStarts): the start may be made again, which
// the test's output says. Otherwise the test has failed with the account,
// since nothing shows the viewer was not at fault. Either way the account
// goes to start-up-retries.log, which ./test.sh reports.
bool mayStartAgain(int attempt, const std::string& account);

// The one defect documented so far (docs/testing.md, "What the hang waits
// on"): true when the account's stacks show the viewer's main thread waiting
// for Xwayland's answer to Mesa's XGetGeometry as a frame begins, from the
// top: xcb's wait for a reply, _XReply, XGetGeometry, Mesa's GLX, its
// software rasteriser, down to SDL_main, and not inside SDL_SetVideoMode;
// every other thread idle on a condition variable.
bool xwaylandWithholdsGeometry(const std::string& account);

// Says in the test's output, and in start-up-retries.log, that the first
// frame was taken for a window moved under a still pointer
// (kMutterFrameBorderX): the pointer offset from the centre it shows (x, y)
// rather than the one predicted (want_x, want_y), in pixels, and the runtime
// whose SDL kept the pointer's place from before the move (described()).
void sayFirstFrameAllowed(int x, int y, int want_x, int want_y, const std::string& runtime);

// Quits a viewer each way a user may, Escape, SIGTERM and SIGINT (Ctrl+C),
// each on a viewer of its own, `start` giving the next one after the first
// into `viewer`; `escape` presses Escape. A signal is sent once SDL has its
// handler for it (within `timeout`). Each must end with status 0 within
// `timeout` and print nothing.
void expectQuitsEachWay(const std::unique_ptr<ViewerProcess>& viewer, const std::function<void()>& start,
                        const std::function<void()>& escape, std::chrono::milliseconds timeout);

// How many times a key is held at most, on a fresh viewer each time, when
// the machine stretched the hold.
constexpr int kHolds = 3;
// The most steps a walking test's range may reach. The picture repeats every
// 20 steps, so a walk the wrong way by w steps looks like 20 - w the right
// way. The holds here (150 ms, 100 ms under Wine) give at most 6 key-downs
// at a delay of 10 ms and an interval of 30 (at 0, 10, 40, 70, 100 and
// 130 ms; 4 or 5 seen), whose image, 14 or more, must stay out of the range.
constexpr int kMostStepsJudged = 13;

// Holds a key through `hold`, which presses it for hold_ms and returns how
// long it was down by the test's clock (nullopt: it failed, and said why).
// A hold the machine stretched to where more than kMostStepsJudged steps are
// possible cannot be judged. Such a hold is said in the test's output and
// made again, after `fresh` has brought a viewer back to the pose the hold
// began from (false: it failed, and said why), kHolds holds at most. Returns
// the length of the hold to judge, in ms, or nullopt, the test failed, when
// every hold was stretched or a step failed.
std::optional<long> judgeableHold(long hold_ms, const std::function<std::optional<long>()>& hold,
                                  const std::function<bool()>& fresh);

}  // namespace e2e
