// Starts the viewer again and again on one X server, the way the end-to-end
// tests start it, and sorts every start:
//   predicted  the first frame is the one predicted for the runtime;
//   wrong      the grid came, but not as predicted (picture kept);
//   hung       still running, but no grid within the bound, or the grid and
//              then no more drawing, or no ending after Escape (the stacks
//              of every thread kept, with the screen);
//   crashed    ended before Escape, or after it with anything but status 0.
// One line per start, then the counts and rates. scripts/start-stress.sh
// brings up the desktop and the load around it; see docs/testing.md.
//
// usage: start_stress --display-dir=DIR --out=DIR --starts=N --kind=K
//          --viewer=PATH [--library-dir=DIR] [--watch=root|window]
//          [--pointer-slack=N] [--grid-timeout-ms=MS] [--wine-exe=PATH]
//          [--wine-prefix=DIR] [--video-driver=NAME] [--stack=NAME:PID]...
// K is classic, sdl12-compat or wine; under wine, --viewer is tests/e2e/wine.sh.
// DIR/display holds the X display (":N"), DIR/env its clients' environment.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid_model.h"
#include "viewer_process.h"
#include "x_session.h"

namespace {

using std::chrono::milliseconds;
using Environment = std::map<std::string, std::optional<std::string>>;

constexpr int kCentreX = 640;
constexpr int kCentreY = 512;
// As the end-to-end tests wait: three frames to take an input in, 10 s for
// them, 5 s for a window manager to take the window to full screen, 10 s
// for the ending after Escape (20 s under Wine).
constexpr int kFramesToSettle = 3;
constexpr milliseconds kFrameTimeout{10000};
constexpr milliseconds kFullScreenTimeout{5000};
constexpr milliseconds kExitTimeout{10000};
constexpr milliseconds kWineExitTimeout{20000};
constexpr milliseconds kGridPoll{200};
constexpr int kBacktraceTimeoutS = 30;
// How much longer a hung viewer is watched, once its stacks are kept.
constexpr milliseconds kHangWatch{30000};

struct Options {
    std::string display_dir;
    std::string out;
    std::string kind;
    std::string viewer;
    std::string library_dir;
    std::string watch = "root";
    std::string wine_exe;
    std::string wine_prefix;
    // SDL_VIDEODRIVER for the viewer; empty: unset.
    std::string video_driver;
    int starts = 0;
    int pointer_slack = 0;
    milliseconds grid_timeout{20000};
    // Other processes whose stacks are kept beside a hung viewer's.
    std::vector<std::pair<std::string, std::string>> stacks;

    bool wine() const { return kind == "wine"; }
    bool compat() const { return kind == "sdl12-compat"; }
};

enum class Verdict : std::uint8_t { predicted, wrong, hung, crashed };
const char* const kVerdictNames[] = {"predicted", "wrong", "hung", "crashed"};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
        if (name == "--display-dir") {
            options.display_dir = value;
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--kind") {
            options.kind = value;
        } else if (name == "--viewer") {
            options.viewer = value;
        } else if (name == "--library-dir") {
            options.library_dir = value;
        } else if (name == "--watch") {
            options.watch = value;
        } else if (name == "--wine-exe") {
            options.wine_exe = value;
        } else if (name == "--wine-prefix") {
            options.wine_prefix = value;
        } else if (name == "--video-driver") {
            options.video_driver = value;
        } else if (name == "--starts") {
            options.starts = std::atoi(value.c_str());
        } else if (name == "--pointer-slack") {
            options.pointer_slack = std::atoi(value.c_str());
        } else if (name == "--grid-timeout-ms") {
            options.grid_timeout = milliseconds(std::atol(value.c_str()));
        } else if (name == "--stack" && value.find(':') != std::string::npos) {
            options.stacks.emplace_back(value.substr(0, value.find(':')), value.substr(value.find(':') + 1));
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return std::nullopt;
        }
    }
    const bool known_kind = options.kind == "classic" || options.compat() || options.wine();
    if (options.display_dir.empty() || options.out.empty() || options.viewer.empty() || options.starts <= 0 ||
        !known_kind) {
        std::fprintf(stderr, "start_stress: --display-dir, --out, --viewer, --starts and --kind are needed\n");
        return std::nullopt;
    }
    return options;
}

std::string readLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Every thread's stack of process pid, from gdb, whole.
std::string stacksOf(const std::string& pid)
{
    // --foreground keeps timeout, and gdb, in the caller's process group, so
    // that ending the group ends them too.
    const std::string command = "timeout --foreground " + std::to_string(kBacktraceTimeoutS) + " gdb -batch -nx -p " +
                                pid + " -ex 'info threads' -ex 'thread apply all bt' 2>&1";
    std::string text;
    if (FILE* gdb = popen(command.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, gdb) != nullptr) {
            text += line;
        }
        pclose(gdb);
    }
    return text;
}

bool showsGrid(const e2e::Frame& frame)
{
    return std::any_of(frame.pixels.begin(), frame.pixels.end(),
                       [](std::uint32_t pixel) { return pixel == e2e::kGridRgb; });
}

class Stress {
public:
    explicit Stress(Options options) : options_(std::move(options)) {}

    bool connect()
    {
        display_ = readLine(options_.display_dir + "/display");
        for (const auto& [name, value] : e2e::readEnvironmentFile(options_.display_dir + "/env")) {
            environment_[name] = value;
        }
        const auto entry = environment_.find("XAUTHORITY");
        const std::optional<std::string> xauthority = entry != environment_.end() ? entry->second : std::nullopt;
        if (xauthority) {
            setenv("XAUTHORITY", xauthority->c_str(), 1);
        }
        x_ = std::make_unique<e2e::XSession>(display_,
                                             options_.watch == "window" ? e2e::Watch::topWindow : e2e::Watch::root);
        if (!x_->error().empty()) {
            std::fprintf(stderr, "start_stress: %s\n", x_->error().c_str());
            return false;
        }
        return true;
    }

    // One start, its line printed; the verdict.
    Verdict once(int number)
    {
        detail_.clear();
        number_ = number;
        const auto started = std::chrono::steady_clock::now();
        // Linux: the corner, as the tests start it; Wine: the centre.
        if (options_.wine()) {
            x_->placePointer(kCentreX, kCentreY);
        } else {
            x_->placePointer(0, 0);
        }
        viewer_ = std::make_unique<e2e::ViewerProcess>(options_.viewer, viewerEnvironment());
        Verdict verdict = waitForGrid();
        const long grid_ms = sinceMs(started);
        if (verdict == Verdict::predicted) {
            verdict = judgeFirstFrame();
        }
        if (verdict == Verdict::predicted || verdict == Verdict::wrong) {
            const Verdict ending = quit();
            if (ending != Verdict::predicted) {
                verdict = ending;
            }
        }
        std::printf("start %d: %s, grid after %ld ms%s%s\n", number, kVerdictNames[static_cast<int>(verdict)], grid_ms,
                    detail_.empty() ? "" : ": ", detail_.c_str());
        std::fflush(stdout);
        viewer_.reset();
        return verdict;
    }

private:
    Environment viewerEnvironment()
    {
        Environment environment = environment_;
        environment["DISPLAY"] = display_;
        if (options_.wine()) {
            environment["GRIDWALK_EXE"] = options_.wine_exe;
            environment["WINEPREFIX"] = options_.wine_prefix;
            environment["SDL_STDIO_REDIRECT"] = std::nullopt;
            environment["SDL_VIDEODRIVER"] = std::nullopt;
            return environment;
        }
        environment["SDL_VIDEODRIVER"] =
            options_.video_driver.empty() ? std::nullopt : std::optional<std::string>(options_.video_driver);
        environment["LD_LIBRARY_PATH"] =
            options_.library_dir.empty() ? std::nullopt : std::optional<std::string>(options_.library_dir);
        environment.try_emplace("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        return environment;
    }

    static long sinceMs(std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - from).count();
    }

    // How the viewer, seen no longer running, ended.
    std::string endedAs() const
    {
        const auto ending = viewer_->waitForEnd(milliseconds(0));
        return ending ? ending->describe() : "ending unknown";
    }

    Verdict waitForGrid()
    {
        const auto deadline = std::chrono::steady_clock::now() + options_.grid_timeout;
        while (true) {
            if (!viewer_->running()) {
                detail_ = "ended at start-up, " + endedAs() + "; stderr: " + firstLineOf(viewer_->errors());
                return Verdict::crashed;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                const int drawn = x_->framesWithin(milliseconds(1000));
                detail_ = "no grid within " + std::to_string(options_.grid_timeout.count()) + " ms, " +
                          std::to_string(drawn) + " drawings in the last second";
                keepHang();
                return Verdict::hung;
            }
            if (x_->waitForFrames(1, kGridPoll) && showsGrid(x_->capture())) {
                return Verdict::predicted;
            }
        }
    }

    // The offset from the centre, in pixels, that the frame shows taken
    // from the start pose: (x, y) or the nearest within the pointer's slack.
    std::optional<std::pair<int, int>> offsetShown(const e2e::Frame& frame, int x, int y) const
    {
        for (int off = 0; off <= options_.pointer_slack; ++off) {
            for (int dy = -off; dy <= off; ++dy) {
                for (int dx = -off; dx <= off; ++dx) {
                    if (std::max(std::abs(dx), std::abs(dy)) == off &&
                        e2e::compareWithGrid(frame, e2e::lookedByPointer(x + dx, y + dy)).empty()) {
                        return std::make_pair(x + dx, y + dy);
                    }
                }
            }
        }
        return std::nullopt;
    }

    Verdict judgeFirstFrame()
    {
        // classic SDL centres the pointer as it enters full screen; sdl12-compat
        // sees it at the corner; under Wine it was put at the centre.
        const int want_x = options_.compat() ? -kCentreX : 0;
        const int want_y = options_.compat() ? -kCentreY : 0;
        const auto full_screen_by = std::chrono::steady_clock::now() + kFullScreenTimeout;
        e2e::Frame first;
        do {
            if (!x_->waitForFrames(kFramesToSettle, kFrameTimeout)) {
                if (!viewer_->running()) {
                    detail_ = "ended after its first frames, " + endedAs();
                    return Verdict::crashed;
                }
                detail_ = "the grid, then no " + std::to_string(kFramesToSettle) + " frames within " +
                          std::to_string(kFrameTimeout.count()) + " ms";
                keepHang();
                return Verdict::hung;
            }
            first = x_->capture();
            if (offsetShown(first, want_x, want_y)) {
                return Verdict::predicted;
            }
            // Under Wine the settled first frame is judged once, as the Wine
            // tests judge it.
        } while (!options_.wine() && std::chrono::steady_clock::now() < full_screen_by);
        // Where the X server has the pointer now: still where this program
        // put it, the viewer misread it; elsewhere, something moved it.
        int pointer_x = -1;
        int pointer_y = -1;
        x_->pointer(&pointer_x, &pointer_y);
        if (options_.wine() && e2e::compareWithGrid(first, e2e::lookedByPointer(-kCentreX, -kCentreY)).empty()) {
            detail_ = "turned by (-640, -512), the pointer taken for the corner";
        } else if (options_.compat() && options_.watch == "window" && pointer_x == 0 && pointer_y == 0 &&
                   offsetShown(first, want_x + e2e::kMutterFrameBorderX, want_y + e2e::kMutterFrameBorderY)) {
            detail_ = "the corner's turn from (" + std::to_string(e2e::kMutterFrameBorderX) + ", " +
                      std::to_string(e2e::kMutterFrameBorderY) +
                      ") in: the window moved under the still pointer, its place before kept by SDL 2";
        } else {
            detail_ = e2e::compareWithGrid(first, e2e::lookedByPointer(want_x, want_y));
        }
        detail_ += " (picture " + keep(first, "wrong") + "; the X pointer at (" + std::to_string(pointer_x) + ", " +
                   std::to_string(pointer_y) + "))";
        return Verdict::wrong;
    }

    Verdict quit()
    {
        x_->key("Escape", true);
        x_->key("Escape", false);
        const std::optional<e2e::Ending> ending =
            viewer_->waitForEnd(options_.wine() ? kWineExitTimeout : kExitTimeout);
        if (!ending) {
            detail_ += std::string(detail_.empty() ? "" : "; ") + "no ending after Escape";
            keepHang();
            return Verdict::hung;
        }
        if (!ending->exited || ending->status != 0) {
            detail_ += std::string(detail_.empty() ? "" : "; ") + "after Escape: " + ending->describe() +
                       "; stderr: " + firstLineOf(viewer_->errors());
            return Verdict::crashed;
        }
        return Verdict::predicted;
    }

    static std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

    std::string keep(const e2e::Frame& frame, const char* what) const
    {
        std::string path = options_.out + "/start-" + std::to_string(number_) + "-" + what + ".ppm";
        e2e::writePpm(frame, path);
        return path;
    }

    // What a hung viewer shows and waits in, and the others' stacks, kept
    // under OUT/start-N-hang.*; the viewer is killed by its destructor.
    void keepHang()
    {
        const std::string base = options_.out + "/start-" + std::to_string(number_) + "-hang";
        detail_ += " (screen " + keep(x_->capture(), "hang") + ", stacks " + base + ".txt)";
        std::ofstream out(base + ".txt");
        out << "viewer " << viewer_->pid() << ", " << detail_ << "\n\n" << viewer_->describeThreads() << "\n";
        out << "== viewer " << viewer_->pid() << ", whole\n" << stacksOf(std::to_string(viewer_->pid())) << "\n";
        for (const auto& [name, pid] : options_.stacks) {
            out << "== " << name << " " << pid << "\n" << stacksOf(pid) << "\n";
        }
        out << "== viewer's stderr\n" << viewer_->errors() << "\n";
        // A stall or a hang: whether it draws again while it is watched
        // longer, and where it waits then, the others' stacks again beside.
        const int later = x_->framesWithin(kHangWatch);
        out << "== " << kHangWatch.count() << " ms later: " << later << " drawings in that time, the screen "
            << keep(x_->capture(), "hang-later") << "\n"
            << viewer_->describeThreads() << "\n";
        for (const auto& [name, pid] : options_.stacks) {
            out << "== " << name << " " << pid << ", again\n" << stacksOf(pid) << "\n";
        }
        detail_ += later > 0 ? "; drew again (" + std::to_string(later) + " drawings) within the next " +
                                   std::to_string(kHangWatch.count()) + " ms"
                             : "; still no drawing " + std::to_string(kHangWatch.count()) + " ms later";
    }

    Options options_;
    std::string display_;
    Environment environment_;
    std::unique_ptr<e2e::XSession> x_;
    std::unique_ptr<e2e::ViewerProcess> viewer_;
    std::string detail_;
    int number_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        return 2;
    }
    std::filesystem::create_directories(options->out);
    Stress stress(*options);
    if (!stress.connect()) {
        return 1;
    }
    int counts[std::size(kVerdictNames)] = {};
    const auto began = std::chrono::steady_clock::now();
    for (int number = 1; number <= options->starts; ++number) {
        ++counts[static_cast<int>(stress.once(number))];
    }
    const long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
    std::printf("summary: %d starts in %ld s:", options->starts, seconds);
    for (std::size_t i = 0; i < std::size(kVerdictNames); ++i) {
        std::printf(" %s %d (%.2f%%)%s", kVerdictNames[i], counts[i], 100.0 * counts[i] / options->starts,
                    i + 1 < std::size(kVerdictNames) ? "," : "\n");
    }
    return counts[static_cast<int>(Verdict::predicted)] == options->starts ? 0 : 1;
}
