#!/usr/bin/env bash
# Builds the browser release, gridwalk-VERSION-web.zip, in build-web/ (or the
# folder given): the viewer's sources compiled with Debian's Emscripten, with
# what the browser needs from web/. The zip's bytes depend only on the commit
# and the tools, not on the folder or the day. One line of output a step; the
# last is the zip's path. With --serve, it then serves the page on 127.0.0.1
# and prints its address, until interrupted.
set -euo pipefail
serve=0
if [[ ${1:-} == --serve ]]; then
  serve=1
  shift
fi
cd "$(dirname "$0")/.."
tree=$PWD
out=$(realpath -m "${1:-build-web}")

scripts/packages.sh cmake emscripten zip unzip python3
mkdir -p "$out"
log=$out/web.log
: >"$log"
run() { "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "web: failed: $*; log in $log" >&2; exit 1; }; }

read -r version epoch <<<"$(cmake -P cmake/changelog.cmake)"
export SOURCE_DATE_EPOCH=$epoch
# emcc's JavaScript tools need Debian's Node.js modules (acorn), which a
# Node.js other than Debian's, found first on the PATH, does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emscripten_version=$(em++ --version 2>/dev/null | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')
echo "web: Emscripten $emscripten_version"

# --- The viewer, compiled as every other build compiles it: no fused
# multiply-adds, so the camera gives the desktop's floats; warnings as errors.
# web/sdl_web.h declares what Emscripten's SDL headers leave out. Paths into
# the tree and this folder are mapped away, so no build path is written.
objects=$out/objects
mkdir -p "$objects"
compile=(em++ -std=c++17 -O2 -ffp-contract=off -sUSE_SDL=1 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror
         -include "$tree/web/sdl_web.h" -I"$tree/src" "-ffile-prefix-map=$tree/=" "-ffile-prefix-map=$out/=")
for source in src/main.cpp src/camera.cpp src/player.cpp web/entry.cpp; do
  run "${compile[@]}" -c "$tree/$source" -o "$objects/$(basename "$source" .cpp).o"
done
echo "web: compiled src/main.cpp src/camera.cpp src/player.cpp web/entry.cpp"

# --- Linked to gridwalk.js and gridwalk.wasm. Emscripten's SDL 1.2 asked for
# by name: later releases link it only when asked, and web/'s library wraps
# some of its functions. Asyncify lets the viewer's loop yield at each swap;
# 3.1.6 needs the yielding import named. EXIT_RUNTIME so that exit() runs the
# atexit handlers and tells the page.
link=$out/link
rm -rf "$link"
mkdir -p "$link"
run em++ -O2 -g0 "$objects"/{main,camera,player,entry}.o -o "$link/gridwalk.js" -sENVIRONMENT=web -sUSE_SDL=1 \
  -sLEGACY_GL_EMULATION=1 -lGL -sASYNCIFY -sASYNCIFY_IMPORTS=SDL_GL_SwapBuffers -sEXIT_RUNTIME=1 \
  --js-library "$tree/web/library_gridwalk.js"
for path in "$tree" "$out" /usr/share/emscripten "$HOME"; do
  if grep -qF "$path" "$link/gridwalk.js" "$link/gridwalk.wasm"; then
    echo "web: the build holds the path $path" >&2
    exit 1
  fi
done
echo "web: $link/gridwalk.js, gridwalk.wasm"

# --- The zip: one folder of fixed time stamps and modes, entries sorted.
name=gridwalk-$version-web
stage=$out/stage/$name
rm -rf "$out/stage"
mkdir -p "$stage/LICENSES"
cp "$link/gridwalk.js" "$link/gridwalk.wasm" web/index.html "$stage/"
cp web/HOSTING.txt "$stage/README.txt"
cp LICENSE "$stage/LICENSE.txt"
# Emscripten's runtime and libraries are in the build: their licences, from
# the tree where it ships one, else Debian's copyright file, which lists them.
licence=
for candidate in /usr/share/emscripten/LICENSE /usr/share/doc/emscripten/copyright; do
  [[ -f $candidate ]] && { licence=$candidate; break; }
done
[[ -n $licence ]] || { echo "web: no licence file of Emscripten's found" >&2; exit 1; }
cp "$licence" "$stage/LICENSES/emscripten.txt"
find "$out/stage" -exec touch -h -d "@$epoch" {} +
find "$out/stage" -type f -exec chmod 644 {} +
find "$out/stage" -type d -exec chmod 755 {} +
zip_path=$out/$name.zip
rm -f "$zip_path"
entries=$(cd "$out/stage" && find "$name" -type f | LC_ALL=C sort)
(cd "$out/stage" && TZ=UTC run zip -X -D -q "$zip_path" -@ <<<"$entries")
echo "web: $(wc -l <<<"$entries") files, $(stat -c %s "$zip_path") bytes"
echo "$zip_path"

if ((serve)); then
  site=$out/site
  rm -rf "$site"
  run unzip -q "$zip_path" -d "$site"
  exec python3 web/serve.py "$site/$name" "${GRIDWALK_WEB_PORT:-8000}"
fi
