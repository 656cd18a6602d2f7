#!/usr/bin/env bash
# xfwm4, a compositing X11 window manager, with its compositor on, on a
# private 1280x1024 Xvfb. xfwm4 reads its settings from xfconfd, which a
# private D-Bus session bus starts on demand; the bus, the settings and the
# other XDG directories all live under DIR, so nothing of the user's home is
# read or written. `start DIR` leaves them running with DIR/display (":N")
# and DIR/env (the bus's address, for the viewer) written once xfwm4 manages
# the screen; `stop DIR` ends them. Whether the compositor is on is the tests'
# to check.
set -euo pipefail
verb=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

stop() {
  rm -f "$dir/display" "$dir/env"
  end_pid "$dir/wm.pid"
  # The bus started xfconfd; its pid was asked of the bus at start.
  end_pid "$dir/xfconfd.pid"
  end_pid "$dir/bus.pid"
  "$here/../xvfb.sh" stop "$dir/xvfb" >/dev/null
}

case $verb in
  stop)
    stop
    echo "xfwm4: stopped"
    ;;
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    stop
    "$here/../xvfb.sh" start "$dir/xvfb" >/dev/null
    display=$(<"$dir/xvfb/display")
    for sub in config cache data runtime; do mkdir -p "$dir/$sub"; done
    chmod 700 "$dir/runtime"
    export XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache XDG_DATA_HOME=$dir/data XDG_RUNTIME_DIR=$dir/runtime
    DBUS_SESSION_BUS_ADDRESS=$(bus_address "$dir/bus")
    export DBUS_SESSION_BUS_ADDRESS
    dbus-daemon --session --fork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
      --print-pid=3 3>"$dir/bus.pid" </dev/null >/dev/null 2>&1
    unset SESSION_MANAGER
    # xfwm4 says "Another compositing manager is running" as it starts: its
    # own compositor, switched on by its settings before the option does it
    # again. Harmless.
    DISPLAY=$display xfwm4 --compositor=on </dev/null >"$dir/wm.log" 2>&1 &
    echo $! >"$dir/wm.pid"
    wait_for_wm "$display" Xfwm4 || { stop; exit 1; }
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.xfce.Xfconf 2>/dev/null |
      awk '{ print $2 }' >"$dir/xfconfd.pid" || true
    echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" >"$dir/env"
    echo "$display" >"$dir/display"
    echo "xfwm4: $display"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
