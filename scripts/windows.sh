#!/usr/bin/env bash
# Builds the Windows release, gridwalk-VERSION-windows-x86_64.zip, in
# build-windows/ (or the folder given): cross-built with MinGW-w64 on SDL
# 1.2.15 from Debian's source package, which is built once and kept there. The
# zip's bytes depend only on the commit and the tools, not on the folder or
# the day. One line of output a step; the last is the zip's path.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
out=$(realpath -m "${1:-build-windows}")
host=x86_64-w64-mingw32
# SDL 1.2.15 itself, not sdl12-compat, which later releases build under the
# same source package name: bookworm's is the classic library's last.
sdl_suite=bookworm sdl_upstream=1.2.15

scripts/packages.sh cmake make dpkg-dev zip g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
mkdir -p "$out"
log=$out/windows.log
: >"$log"
run() { "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "windows: failed: $*; log in $log" >&2; exit 1; }; }

read -r version epoch <<<"$(cmake -P cmake/changelog.cmake)"
export SOURCE_DATE_EPOCH=$epoch

# --- SDL's source package, through a private apt set-up that leaves the
# system's sources alone: deb-src for the same archive, signed by the same keys.
source_dir=$out/sdl-source
if ! compgen -G "$source_dir/libsdl1.2_$sdl_upstream*.dsc" >/dev/null; then
  apt_dir=$out/apt
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$source_dir"
  archive=
  while read -r uri; do
    [[ $uri == */debian/ ]] && { archive=$uri; break; }
  done <<<"$(apt-get indextargets --format '$(REPO_URI)')"
  [[ -n $archive ]] || { echo "windows: no Debian archive among apt's sources" >&2; exit 1; }
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$archive" "$sdl_suite" /usr/share/keyrings/debian-archive-keyring.gpg >"$apt_dir/sources/sdl.sources"
  apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
               -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
  run apt-get "${apt_private[@]}" update
  (cd "$source_dir" && run apt-get "${apt_private[@]}" source --download-only "libsdl1.2/$sdl_suite")
  compgen -G "$source_dir/libsdl1.2_$sdl_upstream*.dsc" >/dev/null ||
    { echo "windows: $sdl_suite's libsdl1.2 is not SDL $sdl_upstream: $(ls "$source_dir")" >&2; exit 1; }
fi
dsc=$(compgen -G "$source_dir/libsdl1.2_$sdl_upstream*.dsc")
echo "windows: SDL source $(basename "$dsc")"

# --- SDL.dll, cross-built once. The source is unpacked under a fixed name
# and its path mapped away, so the library is the same from any folder. It
# is built and installed in a scratch folder under TMPDIR, and the result
# copied: libtool cannot build or install where the path has a space, as a
# clone's may.
sdl_prefix=$out/sdl
if [[ ! -f $sdl_prefix/bin/SDL.dll ]]; then
  rm -rf "$sdl_prefix"
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/gridwalk-sdl.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  run dpkg-source --no-copy -x "$dsc" "$scratch/build"
  sdl_configure=(--host=$host --disable-static CC=$host-gcc-posix
                 "CFLAGS=-O2 -ffile-prefix-map=$scratch/build/=sdl-$sdl_upstream/" "LDFLAGS=-Wl,--no-insert-timestamp")
  (cd "$scratch/build" && run ./configure --prefix="$scratch/sdl" "${sdl_configure[@]}" && run make -j2 && run make install)
  # How it was built, for the zip: what LGPL 2.1 asks of a library shipped
  # in binary form beside the source.
  printf '%q ' ./configure --prefix=PREFIX "${sdl_configure[@]//$scratch\/build/SOURCE}" >"$scratch/sdl/configure-line"
  cp -a "$scratch/sdl" "$sdl_prefix"
fi
echo "windows: SDL $sdl_prefix/bin/SDL.dll"

# --- gridwalk.exe, warnings as errors as on Linux.
build=$out/gridwalk
run cmake -S "$tree" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-x86_64.cmake" \
  -DGRIDWALK_SDL_PREFIX="$sdl_prefix" -DCMAKE_BUILD_TYPE=Release -DGRIDWALK_WERROR=ON -DBUILD_TESTING=OFF
run cmake --build "$build" --parallel 2
echo "windows: $build/gridwalk.exe"

# --- The zip: one folder of fixed time stamps and modes, entries sorted.
name=gridwalk-$version-windows-x86_64
stage=$out/stage/$name
rm -rf "$out/stage"
mkdir -p "$stage/SDL/source"
run $host-strip -o "$stage/gridwalk.exe" "$build/gridwalk.exe"
run $host-strip --strip-unneeded -o "$stage/SDL.dll" "$sdl_prefix/bin/SDL.dll"
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf data/windows/README.txt "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"
tar -xOf "$(compgen -G "$source_dir/libsdl1.2_$sdl_upstream*.orig.tar.*")" --wildcards --no-wildcards-match-slash \
  '*/COPYING' >"$out/stage/sdl-copying"
crlf "$out/stage/sdl-copying" "$stage/SDL/COPYING.txt"
cp "$source_dir"/libsdl1.2_"$sdl_upstream"* "$stage/SDL/source/"
{
  echo "SDL.dll is SDL $sdl_upstream, under the GNU Lesser General Public License 2.1 (COPYING.txt)."
  echo "Its complete source is Debian's source package in source/: $(basename "$dsc") with the"
  echo "files it names. It was built on Debian with these commands:"
  echo
  echo "  dpkg-source -x $(basename "$dsc") SOURCE"
  echo "  cd SOURCE"
  configure_line=$(<"$sdl_prefix/configure-line")
  echo "  ${configure_line% }"
  echo "  make && make install"
  echo "  $host-strip --strip-unneeded -o SDL.dll PREFIX/bin/SDL.dll"
  echo
  compiler=$($host-gcc-posix --version)
  echo "with ${compiler%%$'\n'*}."
  echo "gridwalk.exe links SDL.dll dynamically: a rebuilt SDL.dll put in its place is used instead."
} >"$out/stage/sdl-building"
crlf "$out/stage/sdl-building" "$stage/SDL/BUILDING.txt"
find "$out/stage" -exec touch -h -d "@$epoch" {} +
find "$out/stage" -type f -exec chmod 644 {} +
zip_path=$out/$name.zip
rm -f "$zip_path"
entries=$(cd "$out/stage" && find "$name" -type f | LC_ALL=C sort)
(cd "$out/stage" && TZ=UTC run zip -X -D -q "$zip_path" -@ <<<"$entries")
echo "windows: $(wc -l <<<"$entries") files, $(stat -c %s "$zip_path") bytes"
echo "$zip_path"
