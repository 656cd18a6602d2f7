#!/usr/bin/env bash
# Sets up what the viewer and its tests need, builds both and runs every
# test, the quality gates among them, then the tests again in the sanitizer
# build. The exit status is the tests' result. With --setup-only it installs
# and builds everything, the sanitizer build included, and runs nothing.
set -euo pipefail
cd "$(dirname "$0")"
setup_only=0
[[ ${1:-} == --setup-only ]] && setup_only=1

# Every command runs as a job of a process group of its own (set -m), and is
# waited for: bash acts on a trapped signal only once its foreground command
# is done, so a SIGTERM or a Ctrl+C would otherwise leave ctest running. On
# either signal, and on any ending, the groups are ended; on a signal the X
# servers and desktops of the tests' fixtures are stopped too, by their own
# stop tests (a fixture's cleanup never runs once its ctest is gone, and
# mutter's holder, in a session of its own, is out of every group's reach).
# Job control, not setsid: a session is an autogroup of the kernel's, with a
# share of the processor of its own whatever its priority.
groups=()
run() {
  set -m
  "$@" &
  set +m
  groups+=($!)
  wait $!
}
end_groups() {
  for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
}
stopped() {
  trap - EXIT INT TERM
  end_groups
  for dir in build build-asan; do
    [[ -f $dir/CTestTestfile.cmake ]] || continue
    (cd "$dir" && timeout 300 ctest -R '_stop$' -FA '.*' >/dev/null 2>&1) || true
  done
  echo "test.sh: stopped by SIG$1; everything it started is ended"
  exit $((128 + $(kill -l "$1")))
}
trap end_groups EXIT
trap 'stopped INT' INT
trap 'stopped TERM' TERM

# Beyond the build: an X server with software OpenGL to run the viewer on,
# sdl12-compat so it runs on both SDL 1.2 libraries where there are two (a
# release whose only SDL 1.2 is sdl12-compat has no such package), the
# desktops it runs under (window managers, mutter, Xorg), the X libraries the
# end-to-end driver is built with, the tools that check the menu entry and the
# manual page, build the Debian package, check it and install it on a fresh
# root, the gates' tools, and gdb for the stacks of a viewer that hangs.
# Native Wayland adds PipeWire beside mutter, and what the helper that reads
# its screen and sends it input runs on: GStreamer's PipeWire source and
# Python's GObject bindings. The Windows build adds MinGW-w64 and zip, and
# Wine to test it with where the release has Wine (forky has none). The
# browser build adds Emscripten, and Chromium to test it in. The
# benchmark programs are built too, not run, so that the gates keep them
# compiling and clean.
run scripts/packages.sh cmake make g++ libsdl1.2-dev libglu1-mesa-dev libgtest-dev libgmock-dev \
  libgl1-mesa-dri xvfb libx11-dev libxtst-dev libxdamage-dev xdotool imagemagick \
  desktop-file-utils man-db groff-base mandoc \
  build-essential debhelper lintian devscripts blhc appstream mmdebstrap \
  libbenchmark-dev valgrind clang-format clang-tidy cppcheck gdb \
  openbox xfwm4 xfconf dbus mutter xwayland x11-utils mount xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils \
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-plugins-base gir1.2-gstreamer-1.0 python3-gi \
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev zip unzip \
  --if-available libsdl1.2-compat wine wine64 emscripten chromium
run scripts/build.sh -DBUILD_TESTING=ON -DGRIDWALK_WERROR=ON -DGRIDWALK_BENCH=ON
if ((setup_only)); then
  run scripts/sanitize.sh --build-only
  exit 0
fi
# A viewer that failed to start is written down here by the end-to-end tests
# (tests/e2e/checks.cpp), whether a documented defect of a library let it be
# started again or its test failed, and so is a first frame taken for such a
# defect; all are reported below.
retries=(build/tests/e2e/start-up-retries.log build-asan/tests/e2e/start-up-retries.log)
rm -f "${retries[@]}"
# Everything but the tests labelled "untimed" runs one at a time, as the
# end-to-end tests time the viewer: the normal build's tests, then the
# sanitizer build's. Those labelled "untimed" time nothing and run beside
# them at the lowest priority, so they take only the processor time the
# viewer leaves idle: the gates, which need nothing built by another test,
# from the start, and the rest, a core each, once the normal build's tests
# have built the package and the zip they take (-FS): the fresh roots and the
# second Windows build. Once the timed tests are done they go on at this
# script's own priority (where this may raise one: as root); their output
# comes last. The ctest runs in build/ share build/Testing/, so its logs of
# the last run may hold all three. Under the sanitizers run all but the
# minute-long soak, which the normal build has just run, and the desktops,
# which run the same code of the viewer as the bare X server does, only
# slower.
background=() logs=()
beside() {
  logs+=("build/$1")
  shift
  set -m
  (cd build && exec nice -n 19 ctest --output-on-failure "$@") </dev/null >"${logs[-1]}" 2>&1 &
  set +m
  groups+=($!) background+=($!)
}
beside gates.log -L gate
passed=1
run ctest --test-dir build --output-on-failure -LE untimed || passed=0
if ((passed)); then
  beside untimed.log -L untimed -LE gate -FS package --parallel "$(nproc)"
  run scripts/sanitize.sh -E SurvivesAMinute -LE desktop || passed=0
fi
for job in "${background[@]}"; do
  renice -n "$(nice)" -g "$job" >/dev/null 2>&1 || true
done
for job in "${background[@]}"; do
  wait "$job" || passed=0
done
cat "${logs[@]}"
failed_or_allowed='^(start-up [0-9]* failed|first frame turned)'
for log in "${retries[@]}"; do
  if [[ -s $log ]]; then
    echo "e2e: $(grep -c -E "$failed_or_allowed" "$log") start-ups failed or first frames allowed, see why in $log:"
    grep -E "$failed_or_allowed" "$log"
  fi
done
((passed))
