// The end-to-end programs' shared checks, and their rules for a start or a
// hold made again.
#include "checks.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {
namespace {

// A defect of a library under the viewer that keeps it from starting, as
// docs/testing.md documents it: its name there, the desktop it was seen
// under (the first part of the run's name), and what marks it in the account
// of a failed start.
struct KnownDefect {
    const char* name;
    const char* desktop;
    // A plain function pointer, so the table can be a constant array. documentedDefect's && calls
    // it only after the desktop has matched.
    bool (*marks)(const std::string& account);
};
// documentedDefect searches this in order, and the first entry whose desktop and mark both match
// gives the name. An account that two entries mark is named after the earlier one.
const KnownDefect kStartUpDefects[] = {
    {"Xwayland holding back its answer to XGetGeometry until mutter acts", "mutter", xwaylandWithholdsGeometry},
};

// Where the accounts of starts that failed go, in the test's working
// directory, for ./test.sh to report.
constexpr const char* kStartUpRetryLog = "start-up-retries.log";

// gdb's `thread apply all bt`, in the account, as one block of lines a
// thread, each from its "Thread N (...)" line on.
std::vector<std::vector<std::string>> threadStacks(const std::string& account)
{
    // One block per thread. Lines before the first "Thread " line belong to no thread and are
    // dropped.
    std::vector<std::vector<std::string>> stacks;
    std::size_t at = 0;
    while (at < account.size()) {
        // A last line without a newline still counts: end becomes the size, then at = size + 1
        // ends the loop.
        std::size_t end = account.find('\n', at);
        if (end == std::string::npos) end = account.size();
        const std::string line = account.substr(at, end - at);
        // rfind(..., 0) == 0 is a prefix test: it only tries a match that starts at position 0.
        if (line.rfind("Thread ", 0) == 0) {
            stacks.emplace_back();
        }
        // Only the header and gdb's frame lines, which begin with '#', are kept. Example: "Thread
        // 2 (...)", "#0 ...", "", "#1 ..." gives one block of three lines.
        if (!stacks.empty() && (line.rfind("Thread ", 0) == 0 || line.rfind('#', 0) == 0)) {
            stacks.back().push_back(line);
        }
        at = end + 1;
    }
    return stacks;
}

bool holds(const std::vector<std::string>& lines, const char* text)
{
    // Matches text anywhere in a line, not only at its start. An empty block gives false.
    return std::any_of(lines.begin(), lines.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

// How often a test looks again for SDL's signal handlers.
constexpr std::chrono::milliseconds kHandlerPoll{10};

// The name of the documented defect that the account of a failed start
// under `desktop` shows, or "".
std::string documentedDefect(const std::string& desktop, const std::string& account)
{
    const KnownDefect* const known =
        std::find_if(std::begin(kStartUpDefects), std::end(kStartUpDefects),
                     [&](const KnownDefect& defect) { return desktop == defect.desktop && defect.marks(account); });
    // "" means no documented defect, which mayStartAgain relies on.
    return known == std::end(kStartUpDefects) ? "" : known->name;
}

std::string& runName()
{
    // A function-local static, so it exists before any test reads it whatever the order of static
    // initialisation. It is "" until setRunName runs.
    static std::string name;
    return name;
}

// The running test's full name, with the program's run name.
std::string testName()
{
    // gtest gives null here when no test is running, so this is only for use from inside a test.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Example: suite Walk, test Forward and run openbox.classic-1.2.15 give
    // "Walk.Forward.openbox.classic-1.2.15".
    return std::string(test->test_suite_name()) + "." + test->name() + "." + runName();
}

}  // namespace

bool xwaylandWithholdsGeometry(const std::string& account)
{
    // The main thread's frames, from the top, each below the last, others
    // between; xcb's wait for the reply among the top five (poll's and xcb's
    // own above it).
    constexpr const char* kMainFrames[] = {"xcb_wait_for_reply", "_XReply",    "XGetGeometry",
                                           "libGLX_mesa",        "swrast_dri", "SDL_main"};
    constexpr int kTopFrames = 5;
    const std::vector<std::vector<std::string>> stacks = threadStacks(account);
    int main_threads = 0;
    for (const std::vector<std::string>& stack : stacks) {
        // A thread is the main one when any of its lines holds " in main ()".
        if (!holds(stack, " in main ()")) {
            // Every other thread idle, a worker of Mesa's.
            if (!holds(stack, "pthread_cond_wait")) return false;
            continue;
        }
        ++main_threads;
        // A main thread that passes through SDL_SetVideoMode does not match.
        if (holds(stack, "SDL_SetVideoMode")) return false;
        // Starts at 1 to skip the "Thread" header at index 0. Each frame is searched for from just
        // after the last one found, so the frames must appear in kMainFrames' order, with others
        // between.
        std::size_t line = 1;
        for (const char* frame : kMainFrames) {
            while (line < stack.size() && stack[line].find(frame) == std::string::npos) ++line;
            if (line == stack.size()) return false;
            // Only the first frame has a depth bound. Index 5 or less, with the header at 0, puts
            // it among #0 to #4.
            if (frame == kMainFrames[0] && line > kTopFrames) return false;
            ++line;
        }
    }
    // Exactly one main thread is needed. None, two, or an account with no threads at all gives
    // false.
    return main_threads == 1;
}

std::string Runtime::described() const
{
    if (overSdl3()) return runtime + " over sdl2-compat " + sdl2 + " over SDL " + sdl3;
    // Under the classic kind the runtime's name stands alone, whatever sdl2 holds.
    return compat() ? runtime + " over SDL " + sdl2 : runtime;
}

std::optional<std::string> Runtime::libraryPath() const
{
    // "-" means no override, so the viewer keeps the loader's default search.
    return sdl_library_dir == "-" ? std::nullopt : std::optional<std::string>(sdl_library_dir);
}

std::string Runtime::check(const ViewerProcess& process) const
{
    const std::string sdl = process.mappedLibrary("libSDL-1.2.so");
    const bool has_sdl2 = !process.mappedLibrary("libSDL2-2.0.so").empty();
    const bool has_sdl3 = !process.mappedLibrary("libSDL3.so").empty();
    // Three disagreements each fail the check: the SDL 1.2 file differs from the expected real
    // path; SDL 2 is present under the classic kind or absent under compat; or SDL 3's presence
    // disagrees with sdl3.
    if (sdl != sdl_library || has_sdl2 != compat() || has_sdl3 != overSdl3()) {
        return "wanted " + described() + " (" + sdl_library + "), the viewer loaded '" + sdl + "'" +
               (has_sdl2 ? " and SDL 2" : " and no SDL 2") + (has_sdl3 ? " and SDL 3" : " and no SDL 3");
    }
    return "";
}

void setRunName(const std::string& name) { runName() = name; }

void sayOnceTestsRun(const std::function<std::string()>& text)
{
    // An Environment, so SetUp, and with it the call to text, runs only when RUN_ALL_TESTS runs
    // tests, not when they are only listed. gtest owns the object once it is added.
    class Say : public ::testing::Environment {
    public:
        explicit Say(std::function<std::string()> text) : text_(std::move(text)) {}
        void SetUp() override { std::printf("%s\n", text_().c_str()); }

    private:
        std::function<std::string()> text_;
    };
    ::testing::AddGlobalTestEnvironment(new Say(text));
}

std::string readText(const std::string& path)
{
    // A missing file leaves the stream failed and its buffer gives nothing, so the result is ""
    // rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstLine(const std::string& path)
{
    const std::string text = readText(path);
    // With no newline, find gives npos and substr takes the whole text.
    return text.substr(0, text.find('\n'));
}

bool showsGrid(const Frame& frame)
{
    return std::any_of(frame.pixels.begin(), frame.pixels.end(), [](std::uint32_t pixel) { return pixel == kGridRgb; });
}

bool allBlack(const Frame& frame)
{
    // A frame with no pixels counts as all black, since all_of is true on an empty range.
    return std::all_of(frame.pixels.begin(), frame.pixels.end(),
                       [](std::uint32_t pixel) { return pixel == kBlackRgb; });
}

std::string strayColour(const Frame& frame)
{
    // Row by row from the top, so the pixel reported is the first in reading order.
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t pixel = frame.at(x, y);
            if (pixel != kBlackRgb && pixel != kGridRgb) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is #%06x, neither black nor the grid", x, y, pixel);
                return text;
            }
        }
    }
    return "";
}

std::string keepFrame(const Frame& frame)
{
    // Counts across every test of the program and is never reset, so within one run no kept frame
    // overwrites another. The third frame kept gets ".3.ppm".
    static int kept = 0;
    std::string path = testName() + "." + std::to_string(++kept) + ".ppm";
    writePpm(frame, path);
    return path;
}

void expectGrid(const Frame& frame, const Pose& pose)
{
    const std::string difference = compareWithGrid(frame, pose);
    if (!difference.empty()) {
        ADD_FAILURE() << difference << " (frame kept in " << keepFrame(frame) << ")";
    }
}

std::optional<int> stepsShown(const Frame& frame, const std::function<Pose(int)>& pose_after, int lo, int hi,
                              std::string* why)
{
    std::vector<int> matches;
    // Every count is tried, even after a match, so that a frame two counts both fit is caught as
    // ambiguous. hi < lo gives no matches.
    for (int steps = lo; steps <= hi; ++steps) {
        if (compareWithGrid(frame, pose_after(steps)).empty()) {
            matches.push_back(steps);
        }
    }
    if (matches.size() == 1) {
        return matches.front();
    }
    *why = matches.empty()
               ? "no whole number of steps in [" + std::to_string(lo) + ", " + std::to_string(hi) + "] gives this frame"
               : "several step counts give this frame";
    *why += " (frame kept in " + keepFrame(frame) + ")";
    return std::nullopt;
}

std::string endingWithin(ViewerProcess& viewer, std::chrono::milliseconds timeout)
{
    const std::optional<Ending> ending = viewer.waitForEnd(timeout);
    return ending ? ending->describe() : "still running after " + std::to_string(timeout.count()) + " ms";
}

bool mayStartAgain(int attempt, const std::string& account)
{
    // The desktop is the run name up to its first dot: "openbox.classic-1.2.15" gives "openbox". A
    // name without a dot is used whole.
    const std::string known = documentedDefect(runName().substr(0, runName().find('.')), account);
    const bool documented = !known.empty();
    // With attempt counted from 1 and kStarts at 3, starts 1 and 2 may be made again but start 3
    // may not, even for a documented defect.
    const bool again = documented && attempt < kStarts;
    std::string verdict = documented ? known + ", a library's defect" : "no documented defect of a library explains it";
    verdict += again ? "; started again" : "; not started again";
    // A temporary stream opened for appending, so each failure adds to the earlier ones and the
    // file closes at the end of the statement.
    std::ofstream(kStartUpRetryLog, std::ios::app)
        << "start-up " << attempt << " failed, " << verdict << ": " << testName() << "\n"
        << account << "\n";
    // ADD_FAILURE does not stop the test, so the caller must act on the false and make no further
    // start.
    if (!again) {
        ADD_FAILURE() << "start " << attempt << " of at most " << kStarts << " failed, " << verdict << ": " << account;
        return false;
    }
    std::printf("start %d failed, %s:\n%s\n", attempt, verdict.c_str(), account.c_str());
    return true;
}

void sayFirstFrameAllowed(int x, int y, int want_x, int want_y, const std::string& runtime)
{
    char text[320];
    std::snprintf(text, sizeof text,
                  "first frame turned by (%d, %d), not (%d, %d): mutter moved the window under the still "
                  "pointer, and the SDL beneath %s kept the pointer's place in it from before, a library's defect",
                  x, y, want_x, want_y, runtime.c_str());
    // Appended like mayStartAgain's entries, but this is a note only: the test goes on and nothing
    // fails.
    std::ofstream(kStartUpRetryLog, std::ios::app) << text << ": " << testName() << "\n";
    std::printf("%s\n", text);
}

void expectQuitsEachWay(const std::unique_ptr<ViewerProcess>& viewer, const std::function<void()>& start,
                        const std::function<void()>& escape, std::chrono::milliseconds timeout)
{
    struct Way {
        const char* name;
        int signal_number;  // 0: press Escape
    };
    // Escape comes first, so it quits the viewer the caller already started. Each later way gets a
    // new viewer from start.
    const Way ways[] = {{"Escape", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    bool first = true;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (!first) {
            start();
            // A fatal failure in start leaves no viewer to quit, so the remaining ways are
            // skipped.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        first = false;
        if (way.signal_number == 0) {
            escape();
        } else {
            // A viewer that shows the grid may not have reached SDL_Init yet:
            // under mutter, the monitor can still show the ended viewer
            // before it (docs/testing.md, "SIGINT on native Wayland").
            const auto until = std::chrono::steady_clock::now() + timeout;
            // Polls every kHandlerPoll until the handler shows or timeout passes. The signal is
            // sent even if the handler never showed, so the ending is still checked.
            while (!viewer->catches(way.signal_number) && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(kHandlerPoll);
            }
            EXPECT_TRUE(viewer->catches(way.signal_number))
                << "SDL has no handler for the signal after " << timeout.count() << " ms";
            viewer->sendSignal(way.signal_number);
        }
        // Checked for every way, Escape included.
        EXPECT_EQ(endingWithin(*viewer, timeout), "exit status 0");
        EXPECT_EQ(viewer->output(), "");
    }
}

std::optional<long> judgeableHold(long hold_ms, const std::function<std::optional<long>()>& hold,
                                  const std::function<bool()>& fresh)
{
    // Used only in the final message, to report the longest stretched hold.
    long longest_ms = 0;
    for (int held = 1; held <= kHolds; ++held) {
        // The first hold uses the viewer as given. Each later one needs fresh to reset it to the
        // starting pose first.
        if (held > 1 && !fresh()) {
            return std::nullopt;
        }
        const std::optional<long> held_ms = hold();
        if (!held_ms) {
            return std::nullopt;
        }
        // The first hold whose worst case, from mostStepsFor, stays within kMostStepsJudged is
        // returned at once.
        if (mostStepsFor(*held_ms) <= kMostStepsJudged) {
            return held_ms;
        }
        longest_ms = std::max(longest_ms, *held_ms);
        std::printf("held %ld ms for %ld: more steps possible than the picture can tell apart; %s\n", *held_ms, hold_ms,
                    held < kHolds ? "held again on a fresh viewer" : "no holds left");
    }
    // Reached only when all kHolds holds were stretched. A failing hold or fresh returns earlier.
    ADD_FAILURE() << "every one of " << kHolds << " holds of " << hold_ms << " ms was stretched past what can be judged"
                  << " (the longest " << longest_ms << " ms): the machine was too busy to time the viewer";
    return std::nullopt;
}

}  // namespace e2e
