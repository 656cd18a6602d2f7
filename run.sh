#!/usr/bin/env bash
# Sets up what the viewer needs, builds it and starts it. Arguments are passed
# on to the viewer.
set -euo pipefail
cd "$(dirname "$0")"

scripts/packages.sh cmake make g++ libsdl1.2-dev libglu1-mesa-dev libgl1-mesa-dri
scripts/build.sh
# Over ssh, say, there is no display to show the picture on. The viewer is
# started all the same: it ends at once with its own line saying why.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no display to show the viewer on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
fi
exec build/gridwalk "$@"
