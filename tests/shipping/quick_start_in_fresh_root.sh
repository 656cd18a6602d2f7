#!/usr/bin/env bash
# Runs inside a fresh root (fresh_root.sh), in the unpacked source: the
# README's ./run.sh, as a newcomer would run it over ssh: no display, and the
# terminal's type passed on in TERM. It must install what it needs, build,
# say that there is no display and start the viewer, which finds none and
# ends at once with its one line and status 1.
# `quick_start_in_fresh_root.sh CODENAME`.
set -euo pipefail
codename=$1
cd /root/in/source

# SDL 2 under sdl12-compat falls back to its offscreen driver, the classic
# library to its text-mode one, and the viewer refuses both; SDL 3 falls back
# to nothing.
readonly compat_line="Unable to set 1280x1024 video: no display found (SDL fell back to its offscreen video driver, which shows nothing)"
readonly sdl3_line="Unable to init SDL: No available video device"
readonly classic_line="Unable to set 1280x1024 video: no display found (SDL fell back to its caca video driver, which shows nothing)"
readonly run_line="run: no display to show the viewer on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
status=0
TERM=xterm-256color timeout 900 ./run.sh >../stdout 2>../stderr || status=$?
mapfile -t lines <../stdout
viewer=$(tail -n +4 ../stdout)
if [[ $status != 1 || ${#lines[@]} -ne 4 || ${lines[0]} != "packages: installing "* ||
      ${lines[1]} != "build: build/gridwalk ("*")" || ${lines[2]} != "$run_line" ]] ||
   ! [[ $viewer == "$compat_line" || $viewer == "$sdl3_line" || $viewer == "$classic_line" ]]; then
  echo "FAIL ./run.sh on a fresh $codename root with no display: status $status, standard output:"
  cat ../stdout
  echo "standard error:"; tail -n 20 ../stderr
  exit 1
fi
case $viewer in
  "$compat_line") seen="'$compat_line'" ;;
  "$sdl3_line") seen="SDL 3's '$sdl3_line'" ;;
  *) seen="the classic library's '$classic_line'" ;;
esac
echo "ok   ./run.sh on a fresh $codename root with no display: installed, built, said so, and the viewer ended with status 1 and $seen ($SECONDS s)"
