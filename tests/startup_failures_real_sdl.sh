#!/usr/bin/env bash
# The viewer on the real SDL library, with no display: a video driver that
# does not exist fails the init, and the dummy driver (no OpenGL) fails the
# mode set. Each prints its one line, with SDL's reason, on standard output
# and exits 1.
set -euo pipefail
viewer=$1

out=$(mktemp)
trap 'rm -f "$out"' EXIT

expect_failure() {
  local driver=$1 line_start=$2 status=0 line
  env -u DISPLAY SDL_VIDEODRIVER="$driver" "$viewer" >"$out" 2>/dev/null || status=$?
  if [[ $status -ne 1 ]]; then
    echo "FAIL SDL_VIDEODRIVER=$driver: exit status $status, wanted 1"; return 1
  fi
  # Read from the file, not through $(...), which would drop a missing or an
  # extra newline at the end: the line must end in exactly one.
  line=$(head -c -1 "$out")
  if [[ $(wc -l <"$out") -ne 1 || $(tail -c 1 "$out") != "" || $line != "$line_start"?* ]]; then
    echo "FAIL SDL_VIDEODRIVER=$driver: printed '$(cat -A "$out")', wanted one line '$line_start<reason>'"; return 1
  fi
  echo "ok   SDL_VIDEODRIVER=$driver: $line"
}

expect_failure nosuch "Unable to init SDL: "
expect_failure dummy "Unable to set 1280x1024 video: "
