# Finds every SDL 1.2 runtime on this machine: the libSDL-1.2 the loader picks
# by default, and each one kept aside in a directory of its own under the
# architecture's library directory, for LD_LIBRARY_PATH to choose. Each is
# named by what the library says of itself (tests/sdl_runtime.cpp, built and
# run here), not by where it lies: one file reached both ways counts once.
# Sets, one entry per runtime, in the same order:
#   GRIDWALK_SDL_RUNTIMES          names, kind-version: classic-1.2.15, and
#                                  -sdl3-VERSION after it where SDL 3 lies
#                                  beneath: sdl12-compat-1.2.78-sdl3-3.4.18
#   GRIDWALK_SDL_RUNTIME_KINDS     classic or sdl12-compat
#   GRIDWALK_SDL_RUNTIME_SDL2      the SDL 2 version under it, or -
#   GRIDWALK_SDL_RUNTIME_SDL3      the SDL 3 version under that (sdl2-compat), or -
#   GRIDWALK_SDL_RUNTIME_LIBRARIES the library file's real path
#   GRIDWALK_SDL_RUNTIME_DIRS      the LD_LIBRARY_PATH that chooses it, or -
# and writes the same as sdl-runtimes.tsv in the build tree, for bench.sh.
set(probe_dir ${CMAKE_BINARY_DIR}/sdl_runtime_probe)
try_compile(probe_built ${probe_dir}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl_runtime.cpp
  LINK_LIBRARIES SDL::SDL ${CMAKE_DL_LIBS}
  CXX_STANDARD 17
  COPY_FILE ${probe_dir}/sdl_runtime
  OUTPUT_VARIABLE probe_log)
if(NOT probe_built)
  message(FATAL_ERROR "cannot build the SDL runtime probe:\n${probe_log}")
endif()

file(GLOB aside LIST_DIRECTORIES false /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/*/libSDL-1.2.so.0)
list(SORT aside)
set(GRIDWALK_SDL_RUNTIMES "")
set(GRIDWALK_SDL_RUNTIME_KINDS "")
set(GRIDWALK_SDL_RUNTIME_SDL2 "")
set(GRIDWALK_SDL_RUNTIME_SDL3 "")
set(GRIDWALK_SDL_RUNTIME_LIBRARIES "")
set(GRIDWALK_SDL_RUNTIME_DIRS "")
set(table "")
foreach(library_file "-" ${aside})
  if(library_file STREQUAL "-")
    set(dir "-")
    set(choose --unset=LD_LIBRARY_PATH)
  else()
    get_filename_component(dir ${library_file} DIRECTORY)
    set(choose LD_LIBRARY_PATH=${dir})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${choose} ${probe_dir}/sdl_runtime
    OUTPUT_VARIABLE line ERROR_VARIABLE probe_error RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "SDL runtime probe with ${choose} failed: ${probe_error}")
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 kind)
  list(GET fields 1 version)
  list(GET fields 2 sdl2)
  list(GET fields 3 sdl3)
  list(GET fields 4 library)
  if(NOT library IN_LIST GRIDWALK_SDL_RUNTIME_LIBRARIES)
    set(name ${kind}-${version})
    if(NOT sdl3 STREQUAL "-")
      string(APPEND name -sdl3-${sdl3})
    endif()
    list(APPEND GRIDWALK_SDL_RUNTIMES ${name})
    list(APPEND GRIDWALK_SDL_RUNTIME_KINDS ${kind})
    list(APPEND GRIDWALK_SDL_RUNTIME_SDL2 ${sdl2})
    list(APPEND GRIDWALK_SDL_RUNTIME_SDL3 ${sdl3})
    list(APPEND GRIDWALK_SDL_RUNTIME_LIBRARIES ${library})
    list(APPEND GRIDWALK_SDL_RUNTIME_DIRS ${dir})
    string(APPEND table "${name}\t${kind}\t${version}\t${sdl2}\t${sdl3}\t${library}\t${dir}\n")
    if(sdl2 STREQUAL "-")
      message(STATUS "SDL 1.2 runtime: ${kind} ${version}, ${library}")
    elseif(sdl3 STREQUAL "-")
      message(STATUS "SDL 1.2 runtime: ${kind} ${version} over SDL ${sdl2}, ${library}")
    else()
      message(STATUS "SDL 1.2 runtime: ${kind} ${version} over sdl2-compat ${sdl2} over SDL ${sdl3}, ${library}")
    endif()
  endif()
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/sdl-runtimes.tsv "${table}")
