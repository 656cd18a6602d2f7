# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (the
# posix thread model's). SDL 1.2 for Windows is not in Debian: give the
# prefix it is installed in as GRIDWALK_SDL_PREFIX (scripts/windows.sh builds
# one there).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GRIDWALK_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${GRIDWALK_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRIDWALK_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${GRIDWALK_MINGW_HOST}-windres)

# Headers and libraries from the MinGW tree and SDL's prefix, never from the
# build machine's own /usr; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${GRIDWALK_MINGW_HOST} ${GRIDWALK_SDL_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
