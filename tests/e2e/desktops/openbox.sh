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
    # No session manager; the default configuration from /etc/xdg/openbox.
    DISPLAY=$display openbox --sm-disable </dev/null >"$dir/wm.log" 2>&1 &
    echo $! >"$dir/wm.pid"
    for _ in $(seq 200); do
      if [[ $(wm_name "$display") == Openbox ]]; then
        echo "$display" >"$dir/display"
        echo "openbox: $display"
        exit 0
      fi
      kill -0 "$(<"$dir/wm.pid")" 2>/dev/null || break
      sleep 0.05
    done
    echo "openbox: did not come up" >&2
    cat "$dir/wm.log" >&2
    stop
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
