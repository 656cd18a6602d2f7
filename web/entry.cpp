// The process entry in the browser, in place of src/entry.cpp: calls SDL_main
// and then exit() with its result, the status the Linux entry ends with. Under Asyncify, main returning
// after the loop has yielded ends nothing (Emscripten 3.1.6 then runs no
// atexit handler, so SDL_Quit never runs, and the page never learns that
// the viewer has ended); exit() runs them and reports the status to the
// page's Module.onExit (linked with -sEXIT_RUNTIME=1).
#include <cstdlib>

#include "SDL.h"

int SDL_main(int argc, char* argv[]);

// Emscripten's SDL 1.2 headers declare SDL_getenv and SDL_putenv without
// defining them where they do not map them to the C library's (3.1.6). The
// environment is the runtime's own, which no browser fills.
#ifndef SDL_getenv
extern "C" char* SDL_getenv(const char* name) { return std::getenv(name); }
#endif
#ifndef SDL_putenv
extern "C" int SDL_putenv(const char* variable) { return putenv(const_cast<char*>(variable)); }
#endif

int main(int argc, char* argv[]) { std::exit(SDL_main(argc, argv)); }
