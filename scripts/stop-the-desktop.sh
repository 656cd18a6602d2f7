#!/usr/bin/env bash
# Brings about, on purpose, the waits a start-up hang can be: starts the
# viewer on a desktop of its own, stops the window manager (SIGSTOP) SECONDS
# after the start, and prints where the viewer's main thread waits (gdb),
# where the X server is, and whether the X server still answers another
# client; then lets the window manager go on (SIGCONT), presses Escape and
# prints how the viewer ended. See docs/testing.md, "What the hang waits on".
#
#   scripts/stop-the-desktop.sh [--desktop openbox|mutter] [--runtime classic|sdl12-compat]
#     [--viewer PATH] SECONDS...
#
# Defaults: mutter, classic, build/gridwalk. One block of output per SECONDS.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
desktop=mutter runtime=classic viewer=$top/build/gridwalk
while [[ ${1:-} == --* ]]; do
  case $1 in
    --desktop) desktop=$2 ;;
    --runtime) runtime=$2 ;;
    --viewer) viewer=$2 ;;
    *) sed -n '9,10p' "$0" >&2; exit 2 ;;
  esac
  shift 2
done
(($#)) || { sed -n '9,10p' "$0" >&2; exit 2; }
[[ $desktop == openbox || $desktop == mutter ]] || { echo "stop-the-desktop: no desktop $desktop" >&2; exit 2; }
command -v gdb >/dev/null && command -v xwininfo >/dev/null && command -v xdotool >/dev/null ||
  { echo "stop-the-desktop: needs gdb, xwininfo and xdotool" >&2; exit 1; }
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
library_dir=
[[ $runtime == sdl12-compat && -d /usr/lib/$multiarch/sdl12-compat ]] && library_dir=/usr/lib/$multiarch/sdl12-compat

dir=$(mktemp -d /tmp/stop-the-desktop.XXXXXX)
wm= viewer_pid=
finish() {
  [[ -n $wm ]] && kill -CONT "$wm" 2>/dev/null
  [[ -n $viewer_pid ]] && kill -KILL "$viewer_pid" 2>/dev/null
  "$top/tests/e2e/desktops/$desktop.sh" stop "$dir" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap finish EXIT
"$top/tests/e2e/desktops/$desktop.sh" start "$dir" >/dev/null
display=$(<"$dir/display")
if [[ $desktop == mutter ]]; then
  wm=$(<"$dir/mutter.pid")
  server=$(pgrep -P "$wm" -x Xwayland)
  while IFS= read -r line; do export "${line?}"; done <"$dir/env"
else
  wm=$(<"$dir/wm.pid")
  server=$(<"$dir/xvfb/pid")
fi
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=disabled:
[[ -z $library_dir ]] || export LD_LIBRARY_PATH=$library_dir

# The top frames of thread 1 of process $1, addresses left out.
stack() {
  timeout 30 gdb -batch -nx -p "$1" -ex 'thread 1' -ex bt 2>/dev/null |
    sed -n 's/^\(#[0-9]*\) *\(0x[0-9a-f]* in \)\{0,1\}/\1 /p' | cut -c1-100 | head -"${2:-14}"
}

for seconds in "$@"; do
  "$viewer" </dev/null >/dev/null 2>&1 &
  viewer_pid=$!
  sleep "$seconds"
  kill -STOP "$wm"
  sleep 3
  echo "== $desktop stopped $seconds s after the viewer's start ($runtime); the viewer's main thread:"
  stack "$viewer_pid"
  echo "-- the X server:"
  stack "$server" 3
  if timeout 3 xwininfo -root >/dev/null 2>&1; then
    echo "-- another client's round trip: answered"
  else
    echo "-- another client's round trip: no answer within 3 s"
  fi
  kill -CONT "$wm"
  sleep 3
  xdotool key Escape
  status=
  for _ in $(seq 100); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$viewer_pid" 2>/dev/null; then
    echo "-- after SIGCONT and Escape: still running; its main thread, then killed:"
    stack "$viewer_pid"
    kill -KILL "$viewer_pid"
    wait "$viewer_pid" 2>/dev/null || true
  else
    wait "$viewer_pid" && status=0 || status=$?
    echo "-- after SIGCONT and Escape: ended, status $status"
  fi
  viewer_pid=
done
