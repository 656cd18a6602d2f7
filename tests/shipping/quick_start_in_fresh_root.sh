#!/usr/bin/env bash
# Runs inside a fresh root (fresh_root.sh), in the unpacked source: the
# README's ./run.sh, as a newcomer would run it over ssh: no display, and the
# terminal's type passed on in TERM (classic SDL's text-mode driver ends the
# process itself, before the viewer can say anything, without one). It
# must install what it needs, build and start the viewer, which finds no
# display and ends at once with its one line and status 1.
# `quick_start_in_fresh_root.sh CODENAME`.
set -euo pipefail
codename=$1
cd /root/in/source

# SDL 2 under sdl12-compat says what it fell back to; SDL 3 falls back to
# nothing; the classic library falls back to a text-mode driver, which writes
# terminal codes around its line.
readonly compat_line="Unable to set 1280x1024 video: no display found (SDL fell back to its offscreen video driver, which shows nothing)"
readonly sdl3_line="Unable to init SDL: No available video device"
readonly classic_line="Unable to set 1280x1024 video: No video mode large enough for 1280x1024"
status=0
TERM=xterm-256color timeout 900 ./run.sh >../stdout 2>../stderr || status=$?
mapfile -t lines <../stdout
viewer=$(tail -n +3 ../stdout)
if [[ $status != 1 || ${#lines[@]} -lt 3 || ${lines[0]} != "packages: installing "* ||
      ${lines[1]} != "build: build/gridwalk ("*")" ]] ||
   ! [[ $viewer == "$compat_line" || $viewer == "$sdl3_line" || $viewer == *"$classic_line"* ]]; then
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
echo "ok   ./run.sh on a fresh $codename root with no display: installed, built, and the viewer ended with status 1 and $seen ($SECONDS s)"
