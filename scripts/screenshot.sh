#!/usr/bin/env bash
# Retakes docs/screenshot.png, the viewer's whole first frame from the start
# pose, on a private X server, and derives the icons in data/icons/ from it.
# Needs the viewer's and the tests' packages (./test.sh installs them). One
# line per step.
# `screenshot.sh [OUT [VIEWER]]` writes under OUT instead of the repository,
# from VIEWER instead of a fresh build/gridwalk.
# `screenshot.sh --icons PICTURE OUT` only derives the icons from PICTURE,
# under OUT: the tests compare that with the committed icons.
set -euo pipefail

# No metadata or time stamps, so the same picture gives the same bytes and a
# retake with nothing changed leaves git clean.
png_out=(-strip -define png:exclude-chunks=date,time)

# The icon is the picture's lower part, the horizon and the grid, squeezed to
# a square. The lines are one pixel wide, so they are thickened first, in
# step with the shrink, or they would fade to nothing.
icons() {
  local picture=$1 out=$2 size_and_width size width
  mkdir -p "$out/data/icons"
  for size_and_width in 128:4 48:10; do
    size=${size_and_width%:*} width=${size_and_width#*:}
    convert "$picture" -crop 1280x768+0+256 +repage -morphology Dilate "Disk:$width" \
      -resize "${size}x${size}!" +dither -colors 32 "${png_out[@]}" "$out/data/icons/gridwalk-$size.png"
  done
}

if [[ ${1:-} == --icons ]]; then
  icons "$2" "$3"
  exit 0
fi

# Both taken as given from where it was called, before moving to the top.
out=$(realpath -m "${1:-$(dirname "$0")/..}") viewer=${2:+$(realpath "$2")}
cd "$(dirname "$0")/.."
if [[ -z $viewer ]]; then
  scripts/build.sh
  viewer=build/gridwalk
fi
work=$(mktemp -d)
trap 'tests/e2e/xvfb.sh stop "$work/xvfb" >/dev/null; rm -rf "$work"' EXIT
tests/e2e/xvfb.sh start "$work/xvfb"
# The first frame takes the pointer's offset from the centre like any other:
# the pointer starts there. Over SDL 3 the first frame comes before SDL has
# seen the pointer, at (0, 0), and turns the view: take the pictures on
# another runtime then (LD_LIBRARY_PATH); the screenshot's test says when a
# take is not the start pose.
export DISPLAY
DISPLAY=$(<"$work/xvfb/display")
xdotool mousemove 640 512
scripts/view-once.sh "$viewer" "$work/run"

mkdir -p "$out/docs"
convert "$work/run/screen.png" "${png_out[@]}" "$out/docs/screenshot.png"
icons "$out/docs/screenshot.png" "$out"
echo "screenshot: $out/docs/screenshot.png and $out/data/icons/gridwalk-{48,128}.png"
