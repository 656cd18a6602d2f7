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
  libx11-dev libbenchmark-dev xvfb --if-available libsdl1.2-compat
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
