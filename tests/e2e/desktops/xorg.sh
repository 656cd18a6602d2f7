#!/usr/bin/env bash
# Xorg with the dummy video driver: a real X server with modes to switch
# between, without any GPU, console or input device of the machine, and
# openbox managing its windows as on a desktop. The desktop is 1920x1080,
# and 1280x1024 is there as a mode too, so a full-screen 1280x1024 program
# really switches modes. `start DIR` leaves both running with DIR/display
# (":N") written; `stop DIR` ends them.
# No virtual console is touched: as the server of a seat other than seat0
# (-seat gridwalk) Xorg opens no VT; without it, it opens /dev/tty0 and takes
# one even for the dummy driver. No input device is added (AutoAddDevices
# off): only the XTest devices exist.
set -euo pipefail
verb=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
readonly desktop=1920x1080

stop() {
  rm -f "$dir/display"
  end_pid "$dir/wm.pid"
  end_pid "$dir/pid" 10
}

case $verb in
  stop)
    stop
    echo "xorg: stopped"
    ;;
  start)
    mkdir -p "$dir/xorg.conf.d"
    dir=$(cd "$dir" && pwd)
    stop
    # GTF timings at 60 Hz, named by size only.
    cat >"$dir/xorg.conf" <<EOF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "AutoAddGPU" "false"
    Option "AutoBindGPU" "false"
    Option "DontVTSwitch" "true"
    Option "AllowMouseOpenFail" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 30-100
    VertRefresh 50-75
    Modeline "1920x1080" 172.80 1920 2040 2248 2576 1080 1081 1084 1118 -HSync +Vsync
    Modeline "1280x1024" 108.88 1280 1360 1496 1712 1024 1025 1028 1060 -HSync +Vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "$desktop" "1280x1024"
    EndSubSection
EndSection
EOF
    : >"$dir/number"
    # -configdir: an empty directory, so nothing of /etc/X11/xorg.conf.d is
    # read. -logfile: not /var/log. -seat: no console (see above);
    # -novtswitch and -sharevts keep the consoles alone even if one were opened.
    Xorg -displayfd 3 -config "$dir/xorg.conf" -configdir "$dir/xorg.conf.d" \
      -logfile "$dir/xorg.log" -noreset -nolisten tcp -novtswitch -sharevts -seat gridwalk \
      </dev/null >"$dir/xorg.out" 2>&1 3>"$dir/number" &
    echo $! >"$dir/pid"
    for _ in $(seq 400); do
      number=$(tr -dc 0-9 <"$dir/number")
      if [[ -n $number ]] && DISPLAY=:$number xrandr --current >/dev/null 2>&1; then
        break
      fi
      kill -0 "$(<"$dir/pid")" 2>/dev/null || break
      sleep 0.05
    done
    if [[ -z $number ]] || ! DISPLAY=:$number xrandr --current >/dev/null 2>&1; then
      echo "xorg: did not start" >&2
      tail -n 30 "$dir/xorg.log" "$dir/xorg.out" >&2 || true
      stop
      exit 1
    fi
    start_openbox ":$number" || { stop; exit 1; }
    echo ":$number" >"$dir/display"
    echo "xorg: :$number, $(DISPLAY=:$number xrandr --current | sed -n 's/^Screen 0: .*current \([0-9]* x [0-9]*\).*/\1/p')"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
