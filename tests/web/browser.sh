#!/usr/bin/env bash
# The browser release in Chromium, for the browser end-to-end tests.
# `start DIR` builds the zip (scripts/web.sh, into DIR/build), unpacks it into
# DIR/site, serves it on 127.0.0.1 (its address in DIR/url) and starts openbox
# on a 1280x1024 Xvfb (DIR/openbox): without a window manager Chromium's full
# screen is a 1279x1023 window, which scales the canvas and blurs every line.
# `stop DIR` ends them. Where the zip cannot be built, DIR/not-built says
# why, and nothing is started. With no arguments it is the browser the tests start:
# Chromium on $GRIDWALK_WEB_URL with a fresh profile in $GRIDWALK_WEB_PROFILE
# and the extra flags in $GRIDWALK_CHROMIUM_FLAGS, its console on stderr.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
e2e=$here/../e2e
# Bound, in seconds, on the server's start.
serve_timeout=20

if (($# == 0)); then
  # With a window on the X server, not headless: headless Chromium draws
  # WebGL with SwiftShader, which drops the grid's lines that run behind the
  # eye. ANGLE on GL gives WebGL on Mesa's llvmpipe, as the desktop viewer
  # draws. Nothing is fetched but the page: no first-run screens, updates,
  # sync or background requests. Chromium runs as root only without its
  # sandbox.
  flags=(--use-angle=gl --ignore-gpu-blocklist --user-data-dir="$GRIDWALK_WEB_PROFILE" --no-first-run
         --disable-background-networking --disable-component-update --disable-sync --disable-default-apps
         --password-store=basic --test-type --enable-logging=stderr --window-position=0,0 --window-size=1280,1024)
  [[ $(id -u) -eq 0 ]] && flags+=(--no-sandbox)
  read -ra extra <<<"${GRIDWALK_CHROMIUM_FLAGS:-}"
  exec chromium "${flags[@]}" "${extra[@]}" --app="$GRIDWALK_WEB_URL"
fi

[[ $# == 2 && ($1 == start || $1 == stop) ]] || { echo "usage: $0 [start|stop DIR]" >&2; exit 2; }
dir=$(realpath -m "$2")
stop() {
  "$e2e/desktops/openbox.sh" stop "$dir/openbox" >/dev/null
  if [[ -f $dir/serve.pid ]]; then
    kill "$(<"$dir/serve.pid")" 2>/dev/null || true
    rm -f "$dir/serve.pid" "$dir/url"
  fi
}
if [[ $1 == stop ]]; then
  stop
  echo "browser: stopped"
  exit 0
fi
mkdir -p "$dir"
stop
# Where this release's Emscripten cannot build it, the tests say so, with
# why, and count as skipped: DIR/not-built holds the reason.
rm -f "$dir/not-built"
if ! zip=$("$here/../../scripts/web.sh" "$dir/build" 2>"$dir/web.err" | tail -n 1) || [[ ! -f $zip ]]; then
  { echo "scripts/web.sh could not build the zip with this release's Emscripten:"; tail -n 20 "$dir/web.err"; } \
    >"$dir/not-built"
  cat "$dir/not-built" >&2
  exit 0
fi
rm -rf "$dir/site"
unzip -q "$zip" -d "$dir/site"
page=$(dirname "$(echo "$dir"/site/*/index.html)")
[[ -f $page/index.html ]] || { echo "browser: no index.html in $zip" >&2; exit 1; }
echo "browser: unpacked $(basename "$zip")"

python3 "$here/../../web/serve.py" "$page" 0 </dev/null >"$dir/serve.out" 2>"$dir/serve.log" &
echo $! >"$dir/serve.pid"
for _ in $(seq $((serve_timeout * 20))); do
  [[ -s $dir/serve.out ]] && break
  sleep 0.05
done
[[ -s $dir/serve.out ]] || { echo "browser: the server did not start" >&2; cat "$dir/serve.log" >&2; stop; exit 1; }
head -n 1 "$dir/serve.out" >"$dir/url"
echo "browser: serving $(<"$dir/url")"
"$e2e/desktops/openbox.sh" start "$dir/openbox"
# The X server's own key repeat, which the browser passes on as repeated
# key-downs, set to the common desktop's pace whatever the server's default:
# the tests hold a key past its delay.
DISPLAY=$(<"$dir/openbox/display") xset r rate 660 25
# The Linux viewer's first frame, as the tests read it.
convert "$here/../../docs/screenshot.png" -depth 8 "ppm:$dir/first-frame.ppm"
