#!/usr/bin/env bash
# The desktop's own mode comes back when the viewer ends, on an X server that
# really switches modes (tests/e2e/desktops/xorg.sh: 1920x1080, 1280x1024
# among its modes). After Escape, SIGTERM and SIGINT the viewer must end with
# status 0 and leave the desktop at 1920x1080; classic SDL switches to
# 1280x1024 while it runs, sdl12-compat scales and never switches. SIGHUP and
# SIGKILL end it with no chance to switch back: it must die of the signal and
# leave the mode it ran in. SIGQUIT must kill it, except that on the classic
# library it goes through SDL's own handler, which may switch back first or
# hang: which came is reported. After each of those three, `xrandr -s 0`, the
# command the README gives users, must bring the desktop's mode back.
# mode_comes_back.sh XORG_DIR VIEWER KIND LIBDIR (LIBDIR "-": none)
set -euo pipefail
xorg_dir=$1 viewer=$2 kind=$3 libdir=$4
DISPLAY=$(<"$xorg_dir/display")
export DISPLAY
readonly desktop=1920x1080
running=$desktop
[[ $kind == classic ]] && running=1280x1024
# How a viewer that outlived its end by wait_for_end's 10 s is reported.
readonly hung="still running 10 s after it, ended by SIGKILL"
failed=0
# failed: any round did; bad: this round did.
fail() { echo "FAIL $*"; failed=1; bad=1; }

# Classic SDL switches through the VidMode extension, which xrandr does not
# show (and a plain `xrandr` query would undo): xvidtune tells.
mode() { xvidtune -show | sed -n 's/^"\([0-9x]*\)".*/\1/p'; }

# Starts the viewer with SIGINT, SIGQUIT and SIGTERM at their defaults (a
# background job of a script has SIGINT and SIGQUIT ignored) and waits, at
# most 30 s, for the grid's colour on the screen.
start() {
  local -a library=()
  [[ $libdir == - ]] || library=(LD_LIBRARY_PATH="$libdir")
  env --default-signal=INT,QUIT,TERM "${library[@]}" DBUS_SESSION_BUS_ADDRESS=disabled: "$viewer" \
    </dev/null >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  for _ in $(seq 150); do
    [[ $(import -silent -window root miff:- |
         convert - -fill black +opaque '#96be96' -format '%[max]' info:) != 0 ]] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# How the viewer ended within 10 s, into $ended: "status N", "signal NAME"
# or "running".
wait_for_end() {
  local status=0
  ended=running
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      if ((status > 128)); then ended="signal $(kill -l $((status - 128)))"; else ended="status $status"; fi
      pid=
      return
    fi
    sleep 0.1
  done
}

work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; xrandr -s 0 2>/dev/null; rm -rf "$work"' EXIT

# SIGQUIT's default dumps core: not here.
ulimit -c 0
for end in Escape TERM INT HUP KILL QUIT; do
  bad=0
  before=$(mode)
  [[ $before == "$desktop" ]] || { fail "$end: the desktop is at $before before the start"; xrandr -s 0; }
  if ! start; then
    wait_for_end
    fail "$end: no grid on the screen within 30 s ($ended)"; cat "$work/stderr"; continue
  fi
  during=$(mode)
  # The shell's note of a job killed by a signal is not wanted among the results.
  {
    if [[ $end == Escape ]]; then xdotool key Escape; else kill -s "$end" "$pid"; fi
    wait_for_end
  } 2>/dev/null
  if [[ $ended == running ]]; then
    kill -KILL "$pid"
    wait_for_end 2>/dev/null
    ended=$hung
  fi
  sleep 0.5
  after=$(mode)
  outcome="$ended, $during while running, $after after"

  # What each end may do. Classic SDL's handler of SIGQUIT switches back and
  # dies of the signal, or hangs (see the README); sdl12-compat has none.
  case $end in
    Escape | TERM | INT) wants=("status 0, $running while running, $desktop after") ;;
    HUP | KILL) wants=("signal $end, $running while running, $running after") ;;
    QUIT) wants=("signal QUIT, $running while running, $desktop after")
          [[ $kind == classic ]] &&
            wants+=("$hung, $running while running, $running after") ;;
  esac
  wanted=0
  for want in "${wants[@]}"; do [[ $outcome == "$want" ]] && wanted=1; done
  ((wanted)) || fail "$end: $outcome; wanted $(printf '%s; or ' "${wants[@]}" | sed 's/; or $//')"
  [[ -s $work/stdout ]] && fail "$end: on standard output: $(cat "$work/stdout")"
  # The command the README gives, after every end that can leave the mode.
  restored=
  if [[ $end == HUP || $end == KILL || $end == QUIT ]]; then
    xrandr -s 0
    restored=$(mode)
    [[ $restored == "$desktop" ]] || fail "$end: xrandr -s 0 left $restored"
  fi
  ((bad)) || echo "ok   $end: $outcome${restored:+; xrandr -s 0 gives $restored back}"
done
exit "$failed"
