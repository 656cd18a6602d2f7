#!/usr/bin/env bash
# The package just built, installed on this root, draws its first frame and
# takes a mouse-look move exactly as the grid model predicts: run inside a
# fresh root after the package's build (scripts/on-arch.sh --then), to show
# that the viewer computes amd64's picture on another architecture.
# `viewer_looks.sh DEBS`, from the top of the source tree; DEBS holds the
# .deb. Installs what it needs with apt.
set -euo pipefail
debs=$1
work=$(mktemp -d)
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends "$debs"/gridwalk_*.deb xvfb xdotool imagemagick >"$work/apt.log" 2>&1 ||
  { tail -n 20 "$work/apt.log"; exit 1; }
g++ -std=c++17 -O2 -o "$work/picture_check" tests/e2e/picture_check.cpp tests/e2e/grid_model.cpp

tests/e2e/xvfb.sh start "$work/xvfb" >/dev/null
export DISPLAY
DISPLAY=$(<"$work/xvfb/display")
xdotool mousemove 640 512
/usr/games/gridwalk >"$work/stdout" 2>"$work/stderr" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; tests/e2e/xvfb.sh stop "$work/xvfb" >/dev/null' EXIT

# Waits, at most $1 s, until the screen shows the start pose turned by one
# of the pointer offsets after it; says which, or fails with the last reason.
shows() {
  local seconds=$1 shown
  shift
  local deadline=$((SECONDS + seconds))
  while true; do
    kill -0 "$pid" 2>/dev/null || { echo "FAIL the viewer ended: $(cat "$work/stdout" "$work/stderr")"; exit 1; }
    import -silent -window root -depth 8 "ppm:$work/screen.ppm"
    if shown=$("$work/picture_check" "$work/screen.ppm" "$@" 2>&1); then
      echo "$shown"
      return
    fi
    ((SECONDS < deadline)) || { echo "FAIL after ${seconds} s the screen shows $shown"; exit 1; }
    sleep 0.2
  done
}

# The first frame: the start pose, level and straight ahead, where SDL sees
# the pointer at the centre, as the classic library and SDL 2 do; turned by
# the corner's offset over SDL 3, which sees it only once it moves. Only the
# first frame of the SDL 1.2 the viewer runs on passes.
first=$(shows 60 0,0 -640,-512) || { echo "$first"; exit 1; }
sdl=$(tests/e2e/runtime_of.sh "$pid")
want="(0, 0)"
[[ $sdl == sdl3 ]] && want="(-640, -512)"
[[ $first == *"offset of $want"* ]] || { echo "FAIL on SDL 1.2 $sdl the first frame is not turned by $want: $first"; exit 1; }
echo "ok   on SDL 1.2 $sdl the first frame shows $first"
dx=$(sed -n 's/.*offset of (\(-*[0-9]*\), \(-*[0-9]*\)).*/\1/p' <<<"$first")
dy=$(sed -n 's/.*offset of (\(-*[0-9]*\), \(-*[0-9]*\)).*/\2/p' <<<"$first")
# A move right and up, taken as one more offset from the centre.
xdotool mousemove 740 462
moved=$(shows 30 "$((dx + 100)),$((dy - 50))") || { echo "$moved"; exit 1; }
echo "ok   after a mouse move of (100, -50): $moved"
xdotool key Escape
status=0
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || status=$?
[[ $status == 0 && ! -s $work/stdout ]] || { echo "FAIL Escape: status $status, $(cat "$work/stdout")"; exit 1; }
echo "ok   Escape: status 0, nothing on standard output"
