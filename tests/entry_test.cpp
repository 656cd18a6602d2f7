// The process entry, against a fake SDL_main: it hands on the command line as
// given and ends the process with whatever SDL_main returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer.h"

namespace {

// What the fake returns, and the arguments it was last called with.
int status_to_return = 0;
std::vector<std::string> arguments_seen;

}  // namespace

// Stands in for the viewer's SDL_main, at link time.
int SDL_main(int argc, char* argv[])
{
    arguments_seen.assign(argv, argv + argc);
    return status_to_return;
}

namespace {

TEST(EntryTest, HandsOnTheCommandLineAndSdlMainsResult)
{
    struct Case {
        const char* name;
        int status;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"a quit", 0, {"gridwalk"}},
        {"a failure returned rather than exited with", 1, {"gridwalk"}},
        {"any other status, arguments and all", 3, {"/usr/games/gridwalk", "--fullscreen", "two words", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status_to_return = c.status;
        std::vector<std::string> copies = c.arguments;
        // The vector's last pointer stays null, as argv's does.
        std::vector<char*> argv(copies.size() + 1, nullptr);
        std::transform(copies.begin(), copies.end(), argv.begin(),
                       [](std::string& argument) { return argument.data(); });
        // Returning from main ends the process with that status.
        EXPECT_EQ(gridwalk_entry(static_cast<int>(copies.size()), argv.data()), c.status);
        EXPECT_EQ(arguments_seen, c.arguments);
    }
}

}  // namespace
