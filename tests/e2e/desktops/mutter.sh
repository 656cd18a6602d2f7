#!/usr/bin/env bash
# GNOME's compositor mutter, headless, with one 1280x1024 virtual monitor, as
# a Wayland compositor with Xwayland for X clients. A private D-Bus session
# bus carries mutter's interfaces. `start DIR` (DIR anywhere, under /tmp too)
# leaves it running and writes, once X and Wayland clients can connect:
# DIR/display (":N") and DIR/env, the environment a client needs
# (XAUTHORITY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS),
# one NAME=VALUE a line. `stop DIR` ends it all.
set -euo pipefail
verb=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

stop() {
  rm -f "$dir/display" "$dir/env" "$dir/ready"
  # mutter ends Xwayland itself, but leaves the command it ran after `--`
  # running; the holder then ends the bus.
  end_pid "$dir/mutter.pid" 10
  end_pid "$dir/command.pid"
  end_pid "$dir/holder.pid"
  # The holder ends the bus once mutter has ended, unless it is ended first.
  end_pid "$dir/bus.pid"
}

case $verb in
  stop)
    stop
    echo "mutter: stopped"
    ;;
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    stop
    rm -rf "$dir/runtime" "$dir/bus"
    for sub in runtime config cache data; do mkdir -p "$dir/$sub"; done
    chmod 700 "$dir/runtime"
    # The holder starts the bus and mutter, and ends the bus when mutter
    # ends. mutter runs the command after `--` once it is up, with DISPLAY,
    # WAYLAND_DISPLAY and XAUTHORITY set for it: it writes them down and
    # stays, since mutter would quit with it. Its Xwayland takes a display
    # number the way every X server does, by its lock file in /tmp.
    bus=$(bus_address "$dir/bus")
    DIR=$dir BUS=$bus setsid bash -c '
      set -eu
      mkdir -p -m 1777 /tmp/.X11-unix
      export XDG_RUNTIME_DIR=$DIR/runtime XDG_CONFIG_HOME=$DIR/config
      export XDG_CACHE_HOME=$DIR/cache XDG_DATA_HOME=$DIR/data
      export DBUS_SESSION_BUS_ADDRESS=$BUS
      unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER
      dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" &
      bus=$!
      echo $bus >"$DIR/bus.pid"
      for _ in $(seq 100); do [[ -S $DIR/bus ]] && break; sleep 0.05; done
      mutter --headless --virtual-monitor 1280x1024 --wayland -- sh -c "echo \$\$ >\"\$0/command.pid\" &&
        env | grep -E \"^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY)=\" >\"\$0/ready.tmp\" &&
        mv \"\$0/ready.tmp\" \"\$0/ready\" && exec sleep infinity" "$DIR" &
      echo $! >"$DIR/mutter.pid"
      status=0
      wait $! || status=$?
      kill $bus 2>/dev/null || true
      wait $bus 2>/dev/null || true
      exit $status
    ' </dev/null >"$dir/mutter.log" 2>&1 &
    echo $! >"$dir/holder.pid"
    for _ in $(seq 600); do
      if [[ -f $dir/ready ]]; then
        display=$(sed -n 's/^DISPLAY=//p' "$dir/ready")
        xauthority=$(sed -n 's/^XAUTHORITY=//p' "$dir/ready")
        wayland=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$dir/ready")
        # Ready when mutter manages the X screen and the Wayland socket is there.
        if [[ $(DISPLAY=$display XAUTHORITY=$xauthority xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* &&
              -S $dir/runtime/$wayland ]]; then
          { echo "XAUTHORITY=$xauthority"; echo "WAYLAND_DISPLAY=$wayland"
            echo "XDG_RUNTIME_DIR=$dir/runtime"; echo "DBUS_SESSION_BUS_ADDRESS=$bus"; } >"$dir/env"
          echo "$display" >"$dir/display"
          echo "mutter: $display, Wayland $wayland"
          exit 0
        fi
      fi
      kill -0 "$(<"$dir/holder.pid")" 2>/dev/null || break
      sleep 0.05
    done
    echo "mutter: did not come up" >&2
    cat "$dir/mutter.log" >&2
    stop
    exit 1
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
