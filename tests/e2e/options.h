// The end-to-end test programs' own command line: --name=value options, each
// into a string field of the program's setup.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace e2e {

template <class Setup>
using Option = std::pair<const char*, std::string Setup::*>;

// Fills `setup` from argv[1..argc), which InitGoogleTest has already rid of
// its own flags; false, having said which, at an argument none of `options`
// names.
template <class Setup, class Options>
bool readOptions(int argc, char** argv, const Options& options, Setup& setup)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto option = std::find_if(std::begin(options), std::end(options),
                                         [&arg](const auto& known) { return arg.rfind(known.first, 0) == 0; });
        if (option == std::end(options)) {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return false;
        }
        setup.*(option->second) = arg.substr(std::strlen(option->first));
    }
    return true;
}

}  // namespace e2e
