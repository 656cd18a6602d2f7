# Shared by the desktop scripts beside it, sourced: ending what they started,
# and asking the window manager its name.

# True while process $1 runs: not gone, and not a zombie waiting for a
# parent (these servers' parents, the scripts that started them, have left,
# and whoever adopted them may take a while to reap them).
running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $state && $state != Z ]]
}

# Ends the process whose pid is in file $1 (SIGTERM, SIGKILL after $2 s, 5 by
# default) and removes the file. Nothing happens without the file, so a
# second stop is harmless and no process another script started is touched.
end_pid() {
  local file=$1 pid
  [[ -f $file ]] || return 0
  pid=$(<"$file")
  rm -f "$file"
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || return 0
  for _ in $(seq $((${2:-5} * 20))); do running "$pid" || return 0; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
}

# The name the window manager on display $1 gives itself once it manages the
# screen (_NET_SUPPORTING_WM_CHECK), or nothing yet.
wm_name() {
  local check
  check=$(DISPLAY=$1 xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null |
          sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')
  [[ -n $check ]] || return 0
  DISPLAY=$1 xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/.*= "\(.*\)"/\1/p'
}

# Waits, at most 15 s, until the window manager started with its pid in
# DIR/wm.pid and its output in DIR/wm.log manages display $1 under the name
# $2. On failure says so, with its output, and returns 1.
wait_for_wm() {
  local display=$1 name=$2
  for _ in $(seq 300); do
    [[ $(wm_name "$display") == "$name" ]] && return 0
    kill -0 "$(<"$dir/wm.pid")" 2>/dev/null || break
    sleep 0.05
  done
  echo "$name did not come up on $display" >&2
  cat "$dir/wm.log" >&2
  return 1
}

# Starts openbox on display $1, its pid in DIR/wm.pid, and waits for it. No
# session manager; the default configuration from /etc/xdg/openbox.
start_openbox() {
  DISPLAY=$1 openbox --sm-disable </dev/null >"$dir/wm.log" 2>&1 &
  echo $! >"$dir/wm.pid"
  wait_for_wm "$1" Openbox
}

# The D-Bus address of a bus listening on the socket file $1. D-Bus takes
# only letters, digits and -_/.\* as they are; every other byte of the path
# (a space in a folder's name, say) goes %-escaped, or the bus will not start.
bus_address() {
  local LC_ALL=C path=$1 address=unix:path= byte i
  for ((i = 0; i < ${#path}; i++)); do
    byte=${path:i:1}
    [[ $byte == [-0-9A-Za-z_/.\\*] ]] || printf -v byte '%%%02X' "'$byte"
    address+=$byte
  done
  echo "$address"
}
