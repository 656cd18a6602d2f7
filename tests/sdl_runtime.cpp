// Names the SDL 1.2 implementation this process has loaded, from the library
// itself: one tab-separated line of its kind ("classic" or "sdl12-compat"),
// its version, the version of the SDL 2 under it and of the SDL 3 under that
// (sdl2-compat), "-" for none, and the real path of the library file. Run
// with the environment a viewer would get (say LD_LIBRARY_PATH) to learn what
// that viewer will run on.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "SDL.h"

namespace {

// SDL 2's own version record: three bytes, major, minor, patch.
struct Sdl2Version {
    Uint8 major, minor, patch;
};
using Sdl2GetVersion = void (*)(Sdl2Version*);
// SDL 3 gives its version as one number: major * 1000000 + minor * 1000 + patch.
using Sdl3GetVersion = int (*)();
constexpr int kSdl3Major = 1000000;
constexpr int kSdl3Minor = 1000;

}  // namespace

int main()
{
    const SDL_version* linked = SDL_Linked_Version();
    Dl_info where{};
    if (linked == nullptr || dladdr(reinterpret_cast<void*>(&SDL_Linked_Version), &where) == 0 ||
        where.dli_fname == nullptr) {
        std::fprintf(stderr, "sdl_runtime: cannot tell which libSDL-1.2 is loaded\n");
        return 1;
    }
    char library[PATH_MAX];
    if (realpath(where.dli_fname, library) == nullptr) {
        std::fprintf(stderr, "sdl_runtime: %s: no such file\n", where.dli_fname);
        return 1;
    }

    // sdl12-compat loads SDL 2 as it is loaded itself; the classic library
    // has nothing of SDL 2 in it.
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    char sdl2_version[32] = "-";
    if (sdl2 != nullptr) {
        // POSIX gives dlsym's result as an object pointer; SDL 2 exports a function.
        const auto get_version = reinterpret_cast<Sdl2GetVersion>(dlsym(sdl2, "SDL_GetVersion"));
        if (get_version != nullptr) {
            Sdl2Version version{};
            get_version(&version);
            std::snprintf(sdl2_version, sizeof sdl2_version, "%d.%d.%d", version.major, version.minor, version.patch);
        }
        dlclose(sdl2);
    }
    // sdl2-compat, in SDL 2's place, loads SDL 3 in turn.
    void* sdl3 = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    char sdl3_version[32] = "-";
    if (sdl3 != nullptr) {
        const auto get_version = reinterpret_cast<Sdl3GetVersion>(dlsym(sdl3, "SDL_GetVersion"));
        if (get_version != nullptr) {
            const int version = get_version();
            std::snprintf(sdl3_version, sizeof sdl3_version, "%d.%d.%d", version / kSdl3Major,
                          version / kSdl3Minor % kSdl3Minor, version % kSdl3Minor);
        }
        dlclose(sdl3);
    }
    std::printf("%s\t%d.%d.%d\t%s\t%s\t%s\n", sdl2 != nullptr ? "sdl12-compat" : "classic", linked->major,
                linked->minor, linked->patch, sdl2_version, sdl3_version, library);
    return 0;
}
