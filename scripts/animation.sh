#!/usr/bin/env bash
# Makes docs/walk.gif, the README's animation, from the real viewer on a
# private X server: the start pose, a turn to the right with the mouse, a few
# steps forward. Needs the viewer's and the tests' packages (./test.sh
# installs them). One line per step. `animation.sh [OUT [VIEWER]]` writes
# OUT/docs/walk.gif instead, from VIEWER instead of a fresh build/gridwalk.
set -euo pipefail
out=$(realpath -m "${1:-$(dirname "$0")/..}") viewer=${2:+$(realpath "$2")}
cd "$(dirname "$0")/.."

# Frames shown at rest, turning (pixels of mouse motion each, 0.001 rad a
# pixel), walking (one key press each, 0.75 world units), and at rest again.
readonly still_frames=6 turn_frames=12 turn_px=25 walk_frames=10 end_frames=6
# A tenth of a second a frame; the wait lets the viewer draw what it was sent.
readonly delay_cs=10 settle_s=0.15

if [[ -z $viewer ]]; then
  scripts/build.sh
  viewer=build/gridwalk
fi
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; tests/e2e/xvfb.sh stop "$work/xvfb" >/dev/null; rm -rf "$work"' EXIT
tests/e2e/xvfb.sh start "$work/xvfb" >/dev/null
DISPLAY=$(<"$work/xvfb/display")
export DISPLAY
# The pointer at the centre, so the first frame is the start pose on either
# SDL 1.2 runtime.
xdotool mousemove 640 512
"$viewer" </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 600); do
  [[ $(import -silent -window root -format '%[max]' info:) != 0 ]] && break
  kill -0 "$pid" 2>/dev/null || { echo "animation: the viewer ended before drawing" >&2; exit 1; }
  sleep 0.1
done
echo "animation: the viewer draws on $DISPLAY"

frame=0
take() {
  sleep "$settle_s"
  import -silent -window root "$work/$(printf '%03d' "$frame").png"
  frame=$((frame + 1))
}
for _ in $(seq "$still_frames"); do take; done
for _ in $(seq "$turn_frames"); do xdotool mousemove_relative -- "$turn_px" 0; take; done
for _ in $(seq "$walk_frames"); do xdotool key w; take; done
for _ in $(seq "$end_frames"); do take; done
xdotool key Escape
wait "$pid" || true
pid=
echo "animation: $frame frames taken"

# Half size, few colours and no metadata keep it small; the lines are one
# pixel wide, so they are thickened a little first or they would fade.
mkdir -p "$out/docs"
convert -delay "$delay_cs" -loop 0 "$work"/[0-9]*.png -morphology Dilate Disk:1 -resize 640x512 \
  +dither -colors 8 -layers Optimize -strip "$out/docs/walk.gif"
echo "animation: $out/docs/walk.gif, $(($(stat -c %s "$out/docs/walk.gif") / 1024)) KiB"
