#!/usr/bin/env bash
# openbox, a plain X11 window manager, on a private 1280x1024 Xvfb.
# `start DIR` leaves both running with DIR/display (":N") written once
# openbox manages the screen; `stop DIR` ends them. Starting again first
# stops what DIR holds.
set -euo pipefail
verb=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

stop() {
  rm -f "$dir/display"
  end_pid "$dir/wm.pid"
  "$here/../xvfb.sh" stop "$dir/xvfb" >/dev/null
}

case $verb in
  stop)
    stop
    echo "openbox: stopped"
    ;;
  start)
    mkdir -p "$dir"
    stop
    "$here/../xvfb.sh" start "$dir/xvfb" >/dev/null
    display=$(<"$dir/xvfb/display")
    start_openbox "$display" || { stop; exit 1; }
    echo "$display" >"$dir/display"
    echo "openbox: $display"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
