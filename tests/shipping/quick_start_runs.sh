#!/usr/bin/env bash
# The README's first command, ./run.sh, on a tree that is already built: it
# finds its packages present and nothing to rebuild, and starts the viewer,
# which draws on the tests' X server and quits on Escape with status 0.
set -euo pipefail
top=$1 xvfb_dir=$2 work=$3
DISPLAY=$(<"$xvfb_dir/display")
export DISPLAY

"$top/scripts/view-once.sh" "$top/run.sh" "$work" >/dev/null
status=$(<"$work/status")
# run.sh's own two lines, then nothing from the viewer.
mapfile -t lines <"$work/stdout"
if [[ $status != 0 || ${#lines[@]} -ne 2 || ${lines[0]} != "packages: all "*" present" ||
      ${lines[1]} != "build: build/gridwalk ("*")" ]]; then
  echo "FAIL ./run.sh: status $status, standard output:"; cat "$work/stdout"; exit 1
fi
# A second run builds nothing: the tree is as ./test.sh left it.
if grep -E 'Building|Linking' "$top/build/build.log"; then
  echo "FAIL ./run.sh built the lines above: it rebuilds what has not changed, or the tree was not"
  echo "     up to date when the tests began (build it first, as ./test.sh does)"; exit 1
fi
echo "ok   ./run.sh: ${lines[0]}; ${lines[1]}, nothing rebuilt; drew, quit on Escape with status 0"
