// Included before every source of the browser build (-include): declares
// SDL_GetKeyState, the SDL 1.2 call the viewer reads its keys with, which
// Emscripten's SDL implements but its SDL 1.2 headers do not declare.
#ifndef GRIDWALK_SDL_WEB_H
#define GRIDWALK_SDL_WEB_H

#include "SDL.h"

extern "C" Uint8* SDL_GetKeyState(int* numkeys);

#endif
