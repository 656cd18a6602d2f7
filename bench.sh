#!/usr/bin/env bash
# Measures gridwalk on this machine and prints a table: the frame against the
# platform's floor, the time to the first frame against a minimal SDL program,
# both on every SDL 1.2 runtime the build finds (tests/sdl_runtimes.cmake),
# and the camera's calls. It only measures: nothing passes or fails on speed.
# Builds in build-bench/ (Release) and draws on a private Xvfb with Mesa's
# llvmpipe.
set -euo pipefail
cd "$(dirname "$0")"

readonly dir=build-bench
# Start-ups per program; each round starts three programs on every runtime,
# about 3 s a round here with two runtimes.
readonly first_frame_rounds=12
# Google Benchmark: repetitions to take the median of, and seconds per one.
readonly call_repetitions=5
readonly call_min_seconds=0.2

# Runs a step quietly: its output goes to $dir/NAME.log, shown only if it fails.
step() {
  local name=$1
  shift
  "$@" >"$dir/$name.out" 2>"$dir/$name.log" || {
    echo "bench: $name failed" >&2
    tail -n 30 "$dir/$name.log" >&2
    exit 1
  }
}
value() { sed -n "s/^$2=//p" "$dir/$1.out"; }
build() {
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DGRIDWALK_BENCH=ON &&
    cmake --build "$dir" --parallel "$(nproc)"
}

scripts/packages.sh cmake make g++ libsdl1.2-dev libglu1-mesa-dev libgl1-mesa-dri \
  libx11-dev libbenchmark-dev xvfb openbox x11-utils --if-available libsdl1.2-compat emscripten chromium
mkdir -p "$dir"
step build build
# One line per runtime: name, kind, version, SDL 2 version or -, SDL 3
# version or -, library, LD_LIBRARY_PATH or -. The first is the loader's
# default.
mapfile -t runtimes <"$dir/sdl-runtimes.tsv"
echo "build: $dir (Release), ${#runtimes[@]} SDL 1.2 runtimes"
field() { cut -f "$2" <<<"${runtimes[$1]}"; }
# The runtime's name as the tables give it.
title() {
  if [[ $(field "$1" 4) == - ]]; then
    echo "$(field "$1" 2) SDL $(field "$1" 3)"
  elif [[ $(field "$1" 5) == - ]]; then
    echo "$(field "$1" 2) $(field "$1" 3) (SDL $(field "$1" 4))"
  else
    echo "$(field "$1" 2) $(field "$1" 3) (sdl2-compat $(field "$1" 4), SDL $(field "$1" 5))"
  fi
}

tests/e2e/xvfb.sh start "$dir/xvfb"
trap 'tests/e2e/xvfb.sh stop "$dir/xvfb" >/dev/null' EXIT
DISPLAY=$(<"$dir/xvfb/display")
export DISPLAY

# Process CPU time is the figure kept: on a shared machine the wall time of a
# 10 ns call mostly measures who else had the core.
step calls "$dir/bench/camera_calls" --benchmark_repetitions="$call_repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_min_time="$call_min_seconds" \
  --benchmark_out="$dir/calls.csv" --benchmark_out_format=csv
echo "calls: moveCamera, strafeCamera, rotateCamera, moveMouse measured"

# The same binaries on every runtime: the loader picks it.
subjects=()
for i in "${!runtimes[@]}"; do
  libdir=$(field "$i" 7)
  if [[ $libdir == - ]]; then
    step "frame_$i" env -u LD_LIBRARY_PATH "$dir/bench/frame_cost"
  else
    step "frame_$i" env LD_LIBRARY_PATH="$libdir" "$dir/bench/frame_cost"
  fi
  echo "frames: $(title "$i") measured"
  subjects+=(-- "gridwalk_$i" "$libdir" "$dir/gridwalk"
             -- "floor_$i" "$libdir" "$dir/bench/floor_window"
             -- "audio_$i" "$libdir" "$dir/bench/floor_window" --audio)
done

step first_frame "$dir/bench/first_frame_observer" "$first_frame_rounds" "$dir/first_frame_programs.log" \
  "${subjects[@]}"
echo "first frames: $first_frame_rounds rounds of $((3 * ${#runtimes[@]})) start-ups measured"
viewer_frame_ms=$(value frame_0 viewer_ms)

echo
echo "Machine: $(. /etc/os-release && echo "$PRETTY_NAME"), $(nproc) cores," \
  "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(value frame_0 renderer), $(value frame_0 gl_version | sed 's/.*\(Mesa\)/\1/')," \
  "Xvfb 1280x1024x24"
echo
echo "Frame: DrawScene after init vs clear+swap, ms a frame, median of $(value frame_0 rounds) interleaved rounds"
printf '  %-38s %9s %9s  %s\n' runtime viewer floor "ratio (min-max)"
for i in "${!runtimes[@]}"; do
  printf '  %-38s %9s %9s  %s (%s-%s)\n' "$(title "$i")" "$(value "frame_$i" viewer_ms)" \
    "$(value "frame_$i" floor_ms)" "$(value "frame_$i" ratio)" \
    "$(value "frame_$i" ratio_min)" "$(value "frame_$i" ratio_max)"
done
echo
echo "First frame shown after process start, ms, median (min-max) of $first_frame_rounds interleaved rounds"
printf '  %-38s %-18s %-18s %s\n' runtime gridwalk "floor (video)" "floor (video+audio)"
for i in "${!runtimes[@]}"; do
  awk -v name="$(title "$i")" -v r="$i" -F'\t' '
    { cell[$1] = sprintf("%.0f (%.0f-%.0f)", $2, $3, $4) }
    END { printf "  %-38s %-18s %-18s %s\n", name, cell["gridwalk_" r], cell["floor_" r], cell["audio_" r] }
  ' "$dir/first_frame.out"
done
echo
echo "Camera calls: CPU ns a call, median of $call_repetitions repetitions; share of one viewer frame on $(title 0)"
awk -F, -v frame_ms="$viewer_frame_ms" '
  $1 ~ /_median"$/ {
    name = $1; gsub(/"/, "", name); sub(/^BM_/, "", name); sub(/_median$/, "", name)
    printf "  %-26s %8.1f ns %12.5f %%\n", name, $4, 100 * $4 / (frame_ms * 1e6)
  }
' "$dir/calls.csv"

# --- The browser release (scripts/web.sh), where Emscripten and Chromium are
# installed, on an X server of its own under openbox: Chromium's full screen
# (--kiosk) covers the screen there, so the canvas is drawn 1:1 and the
# grid's colour is exact where the observer looks for it. Against the native
# viewer: the first frame after Chromium's start, against a page that only
# clears once to the grid's colour with the same WebGL set-up; the frames a
# second shown, counted the same way for both; the zip's size.
echo
if ! command -v em++ >/dev/null || ! command -v chromium >/dev/null; then
  echo "Browser: not measured, Emscripten or Chromium is not installed"
  exit 0
fi
readonly web_rounds=5 rate_seconds=5 web_settle_seconds=8
web_zip=$(scripts/web.sh "$dir/web" | tail -n 1)
site=$dir/web/bench-site
rm -rf "$site"
unzip -q "$web_zip" -d "$site"
page=$(dirname "$(echo "$site"/*/index.html)")
cp bench/web_floor.html "$page/floor.html"
python3 web/serve.py "$page" 0 </dev/null >"$dir/web-serve.out" 2>"$dir/web-serve.log" &
serve_pid=$!
trap 'kill "$serve_pid" 2>/dev/null || true; tests/e2e/desktops/openbox.sh stop "$dir/openbox" >/dev/null
      tests/e2e/xvfb.sh stop "$dir/xvfb" >/dev/null' EXIT
for _ in $(seq 100); do [[ -s $dir/web-serve.out ]] && break; sleep 0.1; done
url=$(head -n 1 "$dir/web-serve.out")
tests/e2e/desktops/openbox.sh start "$dir/openbox" >/dev/null
DISPLAY=$(<"$dir/openbox/display")
# The browser as the tests start it (tests/web/browser.sh), in full screen,
# one profile per page kept across its rounds.
browser() {
  echo env "GRIDWALK_WEB_URL=$url$1" "GRIDWALK_WEB_PROFILE=$dir/web/profile-$2" GRIDWALK_CHROMIUM_FLAGS=--kiosk \
    tests/web/browser.sh
}
read -ra page_command <<<"$(browser '' page)"
read -ra floor_command <<<"$(browser floor.html floor)"
step web_first_frame "$dir/bench/first_frame_observer" "$web_rounds" "$dir/web_first_frame_programs.log" \
  -- page - "${page_command[@]}" -- floor - "${floor_command[@]}"
echo "browser first frames: $web_rounds rounds of 2 start-ups measured"
# Frames a second: each program alone on the screen, once it has settled.
rate() {
  local name=$1
  shift
  "$@" </dev/null >"$dir/$name.program.log" 2>&1 &
  local pid=$!
  sleep "$web_settle_seconds"
  step "$name" "$dir/bench/frame_rate" "$rate_seconds"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
rate rate_native env -u LD_LIBRARY_PATH "$dir/gridwalk"
rate rate_web "${page_command[@]}"
echo "frames a second: counted for the native viewer and the page"
served=0
for file in index.html gridwalk.js gridwalk.wasm; do
  served=$((served + $(gzip -9c "$page/$file" | wc -c)))
done

echo
echo "Browser: $(chromium --version 2>/dev/null | head -n 1), Emscripten" \
  "$(NODE_PATH=/usr/share/nodejs em++ --version 2>/dev/null | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p'), openbox," \
  "Xvfb 1280x1024x24"
echo "First frame shown after Chromium's start, ms, median (min-max) of $web_rounds interleaved rounds"
awk -F'\t' '{ printf "  %-38s %.0f (%.0f-%.0f)\n", ($1 == "page" ? "gridwalk page" : "floor page (one clear)"), $2, $3, $4 }' \
  "$dir/web_first_frame.out"
echo "Frames a second shown, counted through DAMAGE on the root window for $rate_seconds s"
printf '  %-38s %s\n' "native, $(title 0)" "$(value rate_native frames_per_second)" \
  "browser page" "$(value rate_web frames_per_second)"
echo "Size: the zip $(stat -c %s "$web_zip") bytes; served gzipped (gzip -9: index.html, gridwalk.js," \
  "gridwalk.wasm) $served bytes"
