#!/usr/bin/env bash
# The browser release's zip: what it holds, and the same bytes when built
# again from a copy of the tree in another folder, one whose path has a
# space, under another time zone, locale and umask. `web_zip.sh SOURCE FIRST
# OUT VERSION`: FIRST is the folder the browser tests built their zip in
# (built again there, which costs a second when nothing changed), OUT a
# scratch folder. Fails with what differs; where this release's Emscripten
# cannot build the zip, says so ("web zip not built"), which counts as
# skipped.
set -euo pipefail
source_dir=$(realpath "$1") first=$(realpath -m "$2") out=$(realpath -m "$3") version=$4
failed=0
check() {
  if [[ -z $2 ]]; then echo "ok   $1"; else echo "FAIL $1: $2"; failed=1; fi
}

if ! zip_a=$("$source_dir/scripts/web.sh" "$first" 2>"$out.err" | tail -n 1) || [[ ! -f $zip_a ]]; then
  echo "web zip not built: scripts/web.sh failed with this release's Emscripten:"
  tail -n 20 "$out.err"
  exit 0
fi
name=gridwalk-$version-web
check "named after the changelog's version" "$([[ ${zip_a##*/} == "$name.zip" ]] || echo "${zip_a##*/}")"

# The entries, each under one folder, and nothing else.
expected=$(printf '%s\n' "$name/LICENSE.txt" "$name/LICENSES/emscripten.txt" "$name/README.txt" \
  "$name/gridwalk.js" "$name/gridwalk.wasm" "$name/index.html")
entries=$(unzip -Z1 "$zip_a" | LC_ALL=C sort)
check "holds the page, the viewer, the hosting text and the licences" \
  "$([[ $entries == "$expected" ]] || diff <(echo "$expected") <(echo "$entries") || true)"
check "gridwalk's licence is the repository's" \
  "$(unzip -p "$zip_a" "$name/LICENSE.txt" | cmp -s - "$source_dir/LICENSE" || echo differs)"
check "Emscripten's licences are there" \
  "$(grep -qE 'Expat|MIT|NCSA' <<<"$(unzip -p "$zip_a" "$name/LICENSES/emscripten.txt")" || echo 'no licence text')"
# Every entry stamped with the changelog's time, as zip writes it in UTC.
read -r _ epoch <<<"$(cmake -P "$source_dir/cmake/changelog.cmake")"
stamp=$(TZ=UTC date -d "@$epoch" +%Y%m%d.%H%M%S)
stamps=$(TZ=UTC unzip -Z -T "$zip_a" | awk '$1 ~ /^-/ { print $7 }' | sort -u)
check "every entry dated $stamp, the changelog's time" "$([[ $stamps == "$stamp" ]] || echo "$stamps")"

copy="$out/again/else where/tree"
rm -rf "$out/again"
"$source_dir/tests/shipping/copy_tree.sh" "$source_dir" "$copy"
zip_b=$(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 "$copy/scripts/web.sh" "$out/again/else where/build" |
  tail -n 1)
if cmp -s "$zip_a" "$zip_b"; then
  check "built twice, the same: sha256 $(sha256sum <"$zip_a" | cut -d ' ' -f 1)" ""
else
  rm -rf "$out/unpacked"
  unzip -q "$zip_a" -d "$out/unpacked/a"
  unzip -q "$zip_b" -d "$out/unpacked/b"
  check "built twice, the same" "$(sha256sum "$zip_a" "$zip_b"; diff -rq "$out/unpacked/a" "$out/unpacked/b" || true)"
fi
exit "$failed"
