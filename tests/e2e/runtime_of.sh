#!/usr/bin/env bash
# Which SDL 1.2 the running process PID has loaded, from its memory map:
# "classic", or sdl12-compat over "sdl2" or over "sdl3" (through
# sdl2-compat). sdl12-compat loads the library beneath it in SDL_Init, so
# ask once the viewer has drawn. `runtime_of.sh PID`; fails if PID is gone.
set -euo pipefail
maps=$(<"/proc/$1/maps")
if [[ $maps == *libSDL3.so* ]]; then
  echo sdl3
elif [[ $maps == *libSDL2-2.0.so* ]]; then
  echo sdl2
else
  echo classic
fi
