#!/usr/bin/env bash
# openbox, a plain X11 window manager, on a private 1280x1024 Xvfb.
# `start DIR [WxHxD]` leaves both running with DIR/display (":N") written
# once openbox manages the screen, on a screen of that size if given; `stop
# DIR` ends them. Starting again first stops what DIR holds.
set -euo pipefail
verb=$1 dir=$2 geometry=${3:-1280x1024x24}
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
    "$here/../xvfb.sh" start "$dir/xvfb" "$geometry" >/dev/null
    display=$(<"$dir/xvfb/display")
    start_openbox "$display" || { stop; exit 1; }
    echo "$display" >"$dir/display"
    echo "openbox: $display $geometry"
    ;;
  *)
    echo "usage: $0 start|stop DIR [WxHxD]" >&2
    exit 2
    ;;
esac
