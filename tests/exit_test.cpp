// How the process ends: the two start-up failures and a normal quit, each in
// a child process. The fake traces every call to standard error. Each ending
// is seen twice: with the program's standard output joined to the trace, so
// one text shows the calls, the line printed and whether SDL was shut down at
// exit, in the order they came; and with the two streams apart, so a line
// written to the wrong one is caught.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "fake_platform.h"
#include "viewer.h"

namespace {

// Runs the program with its standard output sent to the file at stdout_path,
// or joined to standard error when that is null.
int runWithStdoutTo(const char* stdout_path)
{
    // Whatever the test runner has buffered goes out first, to the old stdout.
    fflush(stdout);
    const int out = stdout_path == nullptr ? STDERR_FILENO : open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
        std::perror(stdout_path);
        std::_Exit(99);
    }
    char name[] = "gridwalk";
    char* argv[] = {name, nullptr};
    // The real entry's path: what it returns, the C runtime exits with.
    return gridwalk_entry(1, argv);
}

// Where a child of the running test puts its standard output: named after the
// test, which the child, started afresh, shares with its parent.
std::string stdoutPath()
{
    return testing::TempDir() + "gridwalk_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".out";
}

// What the last child wrote on standard output; the file goes with it.
std::string takeStdout()
{
    const std::string path = stdoutPath();
    std::ostringstream text;
    {
        std::ifstream file(path, std::ios::binary);
        text << file.rdbuf();
    }
    std::remove(path.c_str());
    return text.str();
}

// The joined text less the program's own line: what standard error holds
// when the streams are apart.
std::string withoutLine(std::string joined, const std::string& line)
{
    const std::size_t at = joined.find(line);
    if (at != std::string::npos) joined.erase(at, line.size());
    return joined;
}

// Both runs of an ending whose every byte is known: joined, the text is
// joined; apart, standard output holds line alone and standard error the rest.
void expectEnds(int status, const std::string& joined, const std::string& line)
{
    EXPECT_EXIT(std::exit(runWithStdoutTo(nullptr)), testing::ExitedWithCode(status), testing::StrEq(joined));
    EXPECT_EXIT(std::exit(runWithStdoutTo(stdoutPath().c_str())), testing::ExitedWithCode(status),
                testing::StrEq(withoutLine(joined, line)));
    EXPECT_EQ(takeStdout(), line) << "standard output";
}

class ExitTest : public testing::Test {
protected:
    // A fresh process for each child, so no exit handler registered by an
    // earlier test can run in it.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitTest, InitFailurePrintsItsLineAndExitsWithoutShutDown)
{
    struct Case {
        const char* name;
        int init_result;
    };
    const Case cases[] = {{"minus one", -1}, {"any negative", -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::StartUp start_up;
        start_up.init_result = c.init_result;
        start_up.error = "No available video device";
        start_up.trace_to_stderr = true;
        fake::reset(start_up);
        expectEnds(1,
                   "SDL_Init(48)\n"
                   "SDL_GetError()\n"
                   "Unable to init SDL: No available video device\n",
                   "Unable to init SDL: No available video device\n");
    }
}

TEST_F(ExitTest, VideoModeFailurePrintsItsLineThenShutsSdlDown)
{
    fake::StartUp start_up;
    start_up.video_mode_fails = true;
    start_up.error = "No video mode large enough for 1280x1024";
    start_up.trace_to_stderr = true;
    fake::reset(start_up);
    // 2147483650 is SDL_FULLSCREEN | SDL_OPENGL. The line comes before the
    // shut-down: it is flushed before exit runs the handlers.
    expectEnds(1,
               "SDL_Init(48)\n"
               "SDL_VideoDriverName(1, 32)\n"
               "SDL_SetVideoMode(1280, 1024, 32, 2147483650)\n"
               "SDL_GetError()\n"
               "Unable to set 1280x1024 video: No video mode large enough for 1280x1024\n"
               "SDL_Quit()\n",
               "Unable to set 1280x1024 video: No video mode large enough for 1280x1024\n");
}

// With no display, SDL 2 under sdl12-compat falls back by itself to a driver
// that shows nothing, and the classic library to caca, a text-mode one; the
// viewer must not run unseen. A driver the user named is honoured, whatever
// it shows.
TEST_F(ExitTest, UnseenDriverSdlFellBackToFailsLikeNoDisplay)
{
    const char* const no_display_line =
        "Unable to set 1280x1024 video: no display found (SDL fell back to its %s video "
        "driver, which shows nothing)\n";
    struct Case {
        const char* name;
        const char* driver;     // what SDL reports having chosen
        const char* requested;  // SDL_VIDEODRIVER; nullptr: unset
        bool fails;
    };
    const Case cases[] = {
        {"offscreen, chosen by SDL", "offscreen", nullptr, true},
        {"dummy, chosen by SDL", "dummy", nullptr, true},
        {"caca, chosen by SDL", "caca", nullptr, true},
        {"an empty SDL_VIDEODRIVER names nothing", "offscreen", "", true},
        {"offscreen, named by the user", "offscreen", "offscreen", false},
        {"dummy, named by the user", "dummy", "dummy", false},
        {"caca, named by the user", "caca", "caca", false},
        {"a driver that shows a picture", "x11", nullptr, false},
        {"wayland", "wayland", nullptr, false},
        {"a name that only starts like an unseen one", "offscreen2", nullptr, false},
        {"no driver name reported", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.requested == nullptr) {
            unsetenv("SDL_VIDEODRIVER");
        } else {
            setenv("SDL_VIDEODRIVER", c.requested, 1);
        }
        fake::StartUp start_up;
        start_up.video_driver = c.driver;
        start_up.trace_to_stderr = true;
        fake::reset(start_up);
        fake::script({{{fake::quit()}}});
        if (c.fails) {
            char line[256];
            std::snprintf(line, sizeof line, no_display_line, c.driver);
            expectEnds(1, std::string("SDL_Init(48)\nSDL_VideoDriverName(1, 32)\n") + line + "SDL_Quit()\n", line);
        } else {
            EXPECT_EXIT(std::exit(runWithStdoutTo(stdoutPath().c_str())), testing::ExitedWithCode(0),
                        testing::AllOf(testing::HasSubstr("SDL_SetVideoMode(1280, 1024, 32, 2147483650)\n"),
                                       testing::EndsWith("SDL_GL_SwapBuffers()\nSDL_Quit()\n")));
            EXPECT_EQ(takeStdout(), "") << "standard output";
        }
    }
    unsetenv("SDL_VIDEODRIVER");
}

// Before SDL starts, unless the user named a video driver, libcaca is told
// to draw nowhere: the classic library's text-mode fallback would otherwise
// take the terminal, hiding the failure line and leaving its own title.
TEST_F(ExitTest, TextModeFallbackIsKeptOffTheTerminal)
{
    struct Case {
        const char* name;
        const char* requested;  // SDL_VIDEODRIVER; nullptr: unset
        const char* user_caca;  // CACA_DRIVER as the user left it; nullptr: unset
        const char* at_init;    // CACA_DRIVER as SDL_Init finds it; nullptr: unset
    };
    const Case cases[] = {
        {"no driver named", nullptr, nullptr, "null"},
        {"an empty SDL_VIDEODRIVER names nothing", "", nullptr, "null"},
        {"no driver named, the user's libcaca driver set aside", nullptr, "ncurses", "null"},
        {"x11 named: libcaca left alone", "x11", nullptr, nullptr},
        {"caca named: the user's libcaca driver kept", "caca", "ncurses", "ncurses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : {std::pair{"SDL_VIDEODRIVER", c.requested}, {"CACA_DRIVER", c.user_caca}}) {
            if (value == nullptr) {
                unsetenv(name);
            } else {
                setenv(name, value, 1);
            }
        }
        fake::reset();
        fake::script({{{fake::quit()}}});
        char name[] = "gridwalk";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(SDL_main(1, argv), 0);
        EXPECT_EQ(fake::cacaDriverAtInit(),
                  c.at_init == nullptr ? std::nullopt : std::optional<std::string>(c.at_init));
    }
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("CACA_DRIVER");
}

TEST_F(ExitTest, NormalQuitReturnsZeroAndShutsSdlDownAtExit)
{
    fake::StartUp start_up;
    start_up.trace_to_stderr = true;
    fake::reset(start_up);
    fake::script({{{fake::quit()}}});
    EXPECT_EXIT(std::exit(runWithStdoutTo(stdoutPath().c_str())), testing::ExitedWithCode(0),
                testing::EndsWith("glFlush()\nSDL_GL_SwapBuffers()\nSDL_Quit()\n"));
    EXPECT_EQ(takeStdout(), "") << "standard output";
}

}  // namespace
