// The end-to-end programs' shared checks, and their rules for a start or a
// hold made again.
#include "checks.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

namespace e2e {
namespace {

// A defect of a library under the viewer that keeps it from starting, as
// docs/testing.md documents it: its name there, and a text that the account
// of a failed start (the stacks of its threads) holds when it is the cause.
struct KnownDefect {
    const char* name;
    const char* mark;
};
const std::vector<KnownDefect> kStartUpDefects = {};

// Where the accounts of starts that failed go, in the test's working
// directory, for ./test.sh to report.
constexpr const char* kStartUpRetryLog = "start-up-retries.log";

std::string& runName()
{
    static std::string name;
    return name;
}

// The running test's full name, with the program's run name.
std::string testName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name() + "." + runName();
}

}  // namespace

std::string Runtime::described() const
{
    if (overSdl3()) return runtime + " over sdl2-compat " + sdl2 + " over SDL " + sdl3;
    return compat() ? runtime + " over SDL " + sdl2 : runtime;
}

std::optional<std::string> Runtime::libraryPath() const
{
    return sdl_library_dir == "-" ? std::nullopt : std::optional<std::string>(sdl_library_dir);
}

std::string Runtime::check(const ViewerProcess& process) const
{
    const std::string sdl = process.mappedLibrary("libSDL-1.2.so");
    const bool has_sdl2 = !process.mappedLibrary("libSDL2-2.0.so").empty();
    const bool has_sdl3 = !process.mappedLibrary("libSDL3.so").empty();
    if (sdl != sdl_library || has_sdl2 != compat() || has_sdl3 != overSdl3()) {
        return "wanted " + described() + " (" + sdl_library + "), the viewer loaded '" + sdl + "'" +
               (has_sdl2 ? " and SDL 2" : " and no SDL 2") + (has_sdl3 ? " and SDL 3" : " and no SDL 3");
    }
    return "";
}

void setRunName(const std::string& name) { runName() = name; }

void sayOnceTestsRun(const std::function<std::string()>& text)
{
    class Say : public ::testing::Environment {
    public:
        explicit Say(std::function<std::string()> text) : text_(std::move(text)) {}
        void SetUp() override { std::printf("%s\n", text_().c_str()); }

    private:
        std::function<std::string()> text_;
    };
    ::testing::AddGlobalTestEnvironment(new Say(text));
}

bool showsGrid(const Frame& frame)
{
    return std::any_of(frame.pixels.begin(), frame.pixels.end(), [](std::uint32_t pixel) { return pixel == kGridRgb; });
}

bool allBlack(const Frame& frame)
{
    return std::all_of(frame.pixels.begin(), frame.pixels.end(),
                       [](std::uint32_t pixel) { return pixel == kBlackRgb; });
}

std::string strayColour(const Frame& frame)
{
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
    const auto known = std::find_if(kStartUpDefects.begin(), kStartUpDefects.end(), [&account](const KnownDefect& d) {
        return account.find(d.mark) != std::string::npos;
    });
    const bool again = known != kStartUpDefects.end() && attempt < kStarts;
    std::string verdict = known != kStartUpDefects.end() ? std::string(known->name) + ", a library's defect"
                                                         : "no documented defect of a library explains it";
    verdict += again ? "; started again" : "; not started again";
    std::ofstream(kStartUpRetryLog, std::ios::app)
        << "start-up " << attempt << " failed, " << verdict << ": " << testName() << "\n"
        << account << "\n";
    if (!again) {
        ADD_FAILURE() << "start " << attempt << " of at most " << kStarts << " failed, " << verdict << ": " << account;
        return false;
    }
    std::printf("start %d failed, %s:\n%s\n", attempt, verdict.c_str(), account.c_str());
    return true;
}

void expectQuitsEachWay(const std::unique_ptr<ViewerProcess>& viewer, const std::function<void()>& start,
                        const std::function<void()>& escape, std::chrono::milliseconds timeout)
{
    struct Way {
        const char* name;
        int signal_number;  // 0: press Escape
    };
    const Way ways[] = {{"Escape", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    bool first = true;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (!first) {
            start();
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        first = false;
        if (way.signal_number == 0) {
            escape();
        } else {
            viewer->sendSignal(way.signal_number);
        }
        EXPECT_EQ(endingWithin(*viewer, timeout), "exit status 0");
        EXPECT_EQ(viewer->output(), "");
    }
}

std::optional<long> judgeableHold(long hold_ms, const std::function<std::optional<long>()>& hold,
                                  const std::function<bool()>& fresh)
{
    const int most_steps_judged = mostStepsFor(hold_ms);
    long longest_ms = 0;
    for (int held = 1; held <= kHolds; ++held) {
        if (held > 1 && !fresh()) {
            return std::nullopt;
        }
        const std::optional<long> held_ms = hold();
        if (!held_ms) {
            return std::nullopt;
        }
        if (mostStepsFor(*held_ms) <= most_steps_judged) {
            return held_ms;
        }
        longest_ms = std::max(longest_ms, *held_ms);
        std::printf("held %ld ms for %ld: more steps possible than the picture can tell apart; %s\n", *held_ms, hold_ms,
                    held < kHolds ? "held again on a fresh viewer" : "no holds left");
    }
    ADD_FAILURE() << "every one of " << kHolds << " holds of " << hold_ms << " ms was stretched past what can be judged"
                  << " (the longest " << longest_ms << " ms): the machine was too busy to time the viewer";
    return std::nullopt;
}

}  // namespace e2e
