#!/usr/bin/env bash
# Headless mutter (mutter.sh beside this) with PipeWire and WirePlumber on its
# private bus and runtime directory, so that mutter's ScreenCast interface can
# hand out pictures of its monitor: what the native Wayland tests need.
# `start DIR` leaves it all running, with DIR/env as mutter.sh writes it;
# `stop DIR` ends it all. One line of output per step.
set -euo pipefail
verb=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

end_pipewire() {
  end_pid "$dir/wireplumber.pid"
  end_pid "$dir/pipewire.pid"
}

stop() {
  end_pipewire
  "$here/mutter.sh" stop "$dir"
}

# Runs $1 in the background with mutter's bus and runtime directory, and no
# display, writing its pid to DIR/$1.pid and its output to DIR/$1.log.
run_beside() {
  (
    # Read, not sourced: a value is the rest of its line, spaces and all.
    while IFS= read -r line; do export "$line"; done <"$dir/env"
    unset DISPLAY XAUTHORITY WAYLAND_DISPLAY
    exec "$1"
  ) </dev/null >"$dir/$1.log" 2>&1 &
  echo $! >"$dir/$1.pid"
}

case $verb in
  stop)
    stop
    ;;
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    end_pipewire
    "$here/mutter.sh" start "$dir"
    run_beside pipewire
    # Up once its socket is there; 5 s is some fifty times what it takes.
    for _ in $(seq 100); do
      [[ -S $dir/runtime/pipewire-0 ]] && break
      running "$(<"$dir/pipewire.pid")" || break
      sleep 0.05
    done
    if [[ ! -S $dir/runtime/pipewire-0 ]]; then
      echo "pipewire: no socket in $dir/runtime after 5 s" >&2
      cat "$dir/pipewire.log" >&2
      stop
      exit 1
    fi
    # WirePlumber links a screencast stream to its reader. It says nothing
    # when it is ready; the tests wait, bounded, for the stream's first frame.
    run_beside wireplumber
    echo "pipewire: $(pipewire --version | sed -n "s/^Linked with libpipewire //p") with wireplumber, in $dir/runtime"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
