#!/usr/bin/env bash
# Sets up what the viewer and its tests need, builds both and runs every
# test, the quality gates among them, then the tests again in the sanitizer
# build. The exit status is the tests' result.
set -euo pipefail
cd "$(dirname "$0")"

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
# benchmark programs are built too, not run, so that the gates keep them
# compiling and clean.
scripts/packages.sh cmake make g++ libsdl1.2-dev libglu1-mesa-dev libgtest-dev libgmock-dev \
  libgl1-mesa-dri xvfb libx11-dev libxtst-dev libxdamage-dev xdotool imagemagick \
  desktop-file-utils man-db groff-base mandoc \
  build-essential debhelper lintian devscripts blhc appstream mmdebstrap \
  libbenchmark-dev valgrind clang-format clang-tidy cppcheck gdb \
  openbox xfwm4 xfconf dbus mutter xwayland x11-utils mount xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils \
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-plugins-base gir1.2-gstreamer-1.0 python3-gi \
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev zip unzip \
  --if-available libsdl1.2-compat wine wine64
scripts/build.sh -DBUILD_TESTING=ON -DGRIDWALK_WERROR=ON -DGRIDWALK_BENCH=ON
# A viewer that was started again, after a hang or a first frame that raced
# the desktop, is written down here by the end-to-end tests (see
# tests/e2e/e2e_test.cpp), and reported below.
retries=(build/tests/e2e/start-up-retries.log build-asan/tests/e2e/start-up-retries.log)
rm -f "${retries[@]}"
# Everything but the tests labelled "untimed" runs first, one at a time, as
# the end-to-end tests time the viewer; then the untimed ones, a core each:
# the gates, the fresh roots and the second Windows build, with the package
# the first run built (-FS).
(cd build && ctest --output-on-failure -LE untimed &&
  ctest --output-on-failure -L untimed -FS package --parallel "$(nproc)")
# Under the sanitizers all but the minute-long soak, which the normal build
# has just run, and the desktops, which run the same code of the viewer as the
# bare X server does, only slower.
scripts/sanitize.sh -E SurvivesAMinute -LE desktop
for log in "${retries[@]}"; do
  if [[ -s $log ]]; then
    echo "e2e: $(grep -c '^start-up tried again' "$log") start-ups tried again, see why in $log"
  fi
done
