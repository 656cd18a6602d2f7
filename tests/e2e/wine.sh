#!/usr/bin/env bash
# The Windows release under Wine, for the Wine end-to-end tests.
# `start DIR` builds the zip (scripts/windows.sh, into DIR/build), unpacks it
# into DIR/unpacked, writes the executable's path to DIR/exe, makes a fresh
# Wine prefix, DIR/prefix, and starts the X servers: openbox on a 1280x1024
# one (DIR/openbox; without a window manager Wine takes seconds to let a
# process end) and a 1024x768 one (DIR/small). `stop DIR` ends them and the
# prefix's wineserver. With no arguments it is the viewer the tests start:
# gridwalk.exe ($GRIDWALK_EXE) in $WINEPREFIX, on a wineserver of its own,
# since Wine keeps the first display's video modes for as long as one server
# runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Bounds, in seconds: making a prefix, and a wineserver's ending.
prefix_timeout=180 server_timeout=20
# No Mono or Gecko asked for when the prefix is made; no debugging chatter.
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

if (($# == 0)); then
  timeout "$server_timeout" wineserver -k 2>/dev/null || true
  timeout "$server_timeout" wineserver -w
  exec wine "$GRIDWALK_EXE"
fi

[[ $# == 2 && ($1 == start || $1 == stop) ]] || { echo "usage: $0 [start|stop DIR]" >&2; exit 2; }
dir=$(realpath -m "$2")
export WINEPREFIX=$dir/prefix
if [[ $1 == stop ]]; then
  timeout "$server_timeout" wineserver -k 2>/dev/null || true
  "$here/desktops/openbox.sh" stop "$dir/openbox" >/dev/null
  "$here/xvfb.sh" stop "$dir/small" >/dev/null
  echo "wine: stopped"
  exit 0
fi
mkdir -p "$dir"
zip=$("$here/../../scripts/windows.sh" "$dir/build" | tail -n 1)
rm -rf "$dir/unpacked"
unzip -q "$zip" -d "$dir/unpacked"
exe=$(echo "$dir"/unpacked/*/gridwalk.exe)
[[ -f $exe ]] || { echo "wine: no gridwalk.exe in $zip" >&2; exit 1; }
echo "$exe" >"$dir/exe"
echo "wine: unpacked $(basename "$zip")"

timeout "$server_timeout" wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
timeout "$prefix_timeout" wineboot -i >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log" >&2; exit 1; }
timeout "$server_timeout" wineserver -w
echo "wine: fresh prefix $WINEPREFIX ($(wine --version))"
"$here/desktops/openbox.sh" start "$dir/openbox"
"$here/xvfb.sh" start "$dir/small" 1024x768x24
