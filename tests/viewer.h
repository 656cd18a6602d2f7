// The viewer's main file and its process entry as the tests reach them: the
// globals and free functions, declared as they are defined there.
#ifndef GRIDWALK_TESTS_VIEWER_H
#define GRIDWALK_TESTS_VIEWER_H

#include "SDL.h"
#include "camera.h"
#include "player.h"

extern Camera objCamera;
extern Player objPlayer;
extern SDL_Event event;
extern Uint32 options;

int SDL_main(int argc, char* argv[]);
// The process entry (src/entry.cpp), its main renamed so by the tests' build:
// a test program's own main stays gtest's.
int gridwalk_entry(int argc, char* argv[]);
void init();
void keyboardInput(float speed);
void DrawScene(SDL_Surface* screen);
void drawGrid();

#endif
