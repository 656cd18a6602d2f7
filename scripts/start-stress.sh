#!/usr/bin/env bash
# Starts the viewer N times on one desktop and runtime, the way the
# end-to-end tests start it, and sorts every start: first frame as predicted,
# wrong first frame, hung (every thread's stack kept with the screen, and the
# window manager's and X server's stacks), or crashed. One line a start, then
# the counts and rates (docs/testing.md, "Start-up stress").
#
#   scripts/start-stress.sh [--starts N] [--desktop xvfb|openbox|xfwm4|mutter]
#     [--runtime classic|sdl12-compat|wine] [--load none|busy|compile]
#     [--build DIR] [--out DIR] [--grid-timeout-ms MS]
#
# Defaults: 200 starts, openbox, classic, load busy, build/, out
# /tmp/start-stress-DESKTOP-RUNTIME, grid timeout 20 s (60 s under wine, as
# the tests wait). The build needs -DGRIDWALK_BENCH=ON
# (./test.sh's has it) for bench/start_stress. Under wine, the desktop is the
# openbox of the Wine tests' fixture, made afresh in OUT/wine by
# tests/e2e/wine.sh (the zip is built there the first time: minutes).
# The load, as CI has it beside the timed tests, at nice 19 while the starts
# run at this script's priority: busy, a busy loop per core; compile, the
# viewer built over and over in OUT/load-build. Everything started here is
# ended on the way out, by its pid.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
starts=200 desktop=openbox runtime=classic load=busy build=$top/build out= grid_timeout=
while (($#)); do
  case $1 in
    --starts) starts=$2 ;;
    --desktop) desktop=$2 ;;
    --runtime) runtime=$2 ;;
    --load) load=$2 ;;
    --build) build=$(realpath -m "$2") ;;
    --out) out=$2 ;;
    --grid-timeout-ms) grid_timeout=$2 ;;
    *) sed -n '8,10p' "$0" >&2; exit 2 ;;
  esac
  shift 2
done
out=$(realpath -m "${out:-/tmp/start-stress-$desktop-$runtime}")
# The tests' own bounds on the grid's coming: Wine's start-up takes seconds.
[[ -n $grid_timeout ]] || { [[ $runtime == wine ]] && grid_timeout=60000 || grid_timeout=20000; }
stress=$build/bench/start_stress
[[ -x $stress ]] || { echo "start-stress: no $stress: build with -DGRIDWALK_BENCH=ON" >&2; exit 1; }
mkdir -p "$out"
e2e=$top/tests/e2e

loads=()
stress_pid=
desktop_dir=$out/$desktop
finish() {
  local pid
  [[ -z $stress_pid ]] || kill -- "-$stress_pid" 2>/dev/null || true
  for pid in "${loads[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  if [[ $runtime == wine ]]; then
    "$e2e/wine.sh" stop "$out/wine" >/dev/null 2>&1 || true
  elif [[ $desktop == xvfb ]]; then
    "$e2e/xvfb.sh" stop "$desktop_dir" >/dev/null 2>&1 || true
  else
    "$e2e/desktops/$desktop.sh" stop "$desktop_dir" >/dev/null 2>&1 || true
  fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The runtime: the library the tests would pick for it.
args=(--kind="$runtime" --starts="$starts" --out="$out" --grid-timeout-ms="$grid_timeout")
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
default_sdl=$(readlink -f "/usr/lib/$multiarch/libSDL-1.2.so.0" 2>/dev/null || true)
case $runtime in
  classic)
    # Classic SDL 1.2.15 is libSDL-1.2.so.0.11.4; sdl12-compat names its
    # file after its own version, libSDL-1.2.so.1.2.68.
    [[ $default_sdl == *libSDL-1.2.so.0.11.* ]] || { echo "start-stress: no classic SDL 1.2 here" >&2; exit 1; }
    args+=(--viewer="$build/gridwalk")
    library=$default_sdl
    ;;
  sdl12-compat)
    if [[ -d /usr/lib/$multiarch/sdl12-compat ]]; then
      args+=(--library-dir="/usr/lib/$multiarch/sdl12-compat")
      library=$(readlink -f "/usr/lib/$multiarch/sdl12-compat/libSDL-1.2.so.0")
    else
      library=$default_sdl
    fi
    [[ $library == *libSDL-1.2.so.1.2.* ]] || { echo "start-stress: no sdl12-compat here" >&2; exit 1; }
    args+=(--viewer="$build/gridwalk")
    ;;
  wine)
    [[ $desktop == openbox ]] || { echo "start-stress: under wine the desktop is openbox" >&2; exit 1; }
    desktop_dir=$out/wine/openbox
    "$e2e/wine.sh" start "$out/wine"
    args+=(--viewer="$e2e/wine.sh" --wine-exe="$(<"$out/wine/exe")" --wine-prefix="$out/wine/prefix")
    library="$(wine --version)"
    ;;
  *) echo "start-stress: unknown runtime $runtime" >&2; exit 2 ;;
esac

# The desktop, on an X server of its own (a free display number, by the lock
# file), and the processes whose stacks a hang keeps.
case $desktop in
  xvfb) "$e2e/xvfb.sh" start "$desktop_dir" >/dev/null ;;
  openbox | xfwm4 | mutter) [[ $runtime == wine ]] || "$e2e/desktops/$desktop.sh" start "$desktop_dir" ;;
  *) echo "start-stress: unknown desktop $desktop" >&2; exit 2 ;;
esac
args+=(--display-dir="$desktop_dir")
case $desktop in
  xvfb) args+=(--stack="Xvfb:$(<"$desktop_dir/pid")") ;;
  openbox | xfwm4) args+=(--stack="$desktop:$(<"$desktop_dir/wm.pid")" --stack="Xvfb:$(<"$desktop_dir/xvfb/pid")") ;;
  mutter)
    mutter_pid=$(<"$desktop_dir/mutter.pid")
    args+=(--watch=window --pointer-slack=2 --stack="mutter:$mutter_pid")
    xwayland=$(pgrep -P "$mutter_pid" -x Xwayland || true)
    [[ -z $xwayland ]] || args+=(--stack="Xwayland:$xwayland")
    # mutter gives both displays, and SDL 3 would take Wayland, where nothing
    # here watches: X11 is named, as the X tests name it (the build's list
    # of runtimes says which has SDL 3 beneath: its fifth column).
    if [[ $runtime == sdl12-compat ]] &&
      awk -F '\t' -v file="$library" '$6 == file && $5 != "-" { found = 1 } END { exit !found }' "$build/sdl-runtimes.tsv"; then
      args+=(--video-driver=x11)
      library+=", SDL_VIDEODRIVER=x11"
    fi
    ;;
esac

# The load, each job a process group of its own (job control), niced.
set -m
case $load in
  none) ;;
  busy)
    for _ in $(seq "$(nproc)"); do
      nice -n 19 bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
      loads+=($!)
    done
    ;;
  compile)
    nice -n 19 bash -c 'while :; do rm -rf "$0"; cmake -S "$1" -B "$0" >/dev/null && make -C "$0" -j"$(nproc)" gridwalk >/dev/null; done' \
      "$out/load-build" "$top" </dev/null >/dev/null 2>&1 &
    loads+=($!)
    ;;
  *) echo "start-stress: unknown load $load" >&2; exit 2 ;;
esac
set +m

echo "start-stress: $starts starts, $desktop, $runtime ($library), load $load, $(. /etc/os-release && echo "$PRETTY_NAME"); into $out"
# Waited for in the background, so that a signal's trap runs at once (bash
# runs it only once its foreground command is done), as a process group of
# its own, ended whole on the way out: the viewer of the start under way and
# any gdb with it. pipefail gives the program's status.
status=0
set -m
("$stress" "${args[@]}" | tee "$out/starts.log") &
stress_pid=$!
set +m
wait "$stress_pid" || status=$?
stress_pid=
for picture in "$out"/*.ppm; do
  [[ -f $picture ]] && command -v convert >/dev/null && convert "$picture" "${picture%.ppm}.png" && rm -f "$picture"
done
exit "$status"
