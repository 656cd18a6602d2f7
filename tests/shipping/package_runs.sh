#!/usr/bin/env bash
# The viewer unpacked from the package (dpkg -x, no install) starts on the
# tests' X server, draws, and quits on Escape with status 0 and nothing on
# standard output, on every SDL 1.2 runtime the build found (RUNTIMES, its
# sdl-runtimes.tsv), each chosen through LD_LIBRARY_PATH as the tests choose it.
set -euo pipefail
deb=$(ls "$1"/gridwalk_*.deb) xvfb_dir=$2 view_once=$3 work=$4 runtimes=$5
DISPLAY=$(<"$xvfb_dir/display")
export DISPLAY
rm -rf "$work"
mkdir -p "$work"
dpkg -x "$deb" "$work/root"
viewer=$work/root/usr/games/gridwalk
failed=0

while IFS=$'\t' read -r name _ _ _ _ library dir; do
  library_path=
  [[ $dir == - ]] || library_path=$dir
  # The library the loader picks must be the runtime's own file.
  loaded=$(LD_LIBRARY_PATH=$library_path ldd "$viewer" | awk '$1 == "libSDL-1.2.so.0" { print $3 }')
  if [[ -z $loaded || $(realpath "$loaded") != "$library" ]]; then
    echo "FAIL $name: the loader picks '$loaded', not $library"; failed=1; continue
  fi
  if ! LD_LIBRARY_PATH=$library_path "$view_once" "$viewer" "$work/$name" >/dev/null; then
    echo "FAIL $name: see above"; failed=1; continue
  fi
  status=$(<"$work/$name/status")
  if [[ $status != 0 || -s $work/$name/stdout ]]; then
    echo "FAIL $name: status $status, standard output:"; cat "$work/$name/stdout"; failed=1; continue
  fi
  echo "ok   $name ($loaded): drew, quit on Escape with status 0, nothing on standard output"
done <"$runtimes"
exit "$failed"
