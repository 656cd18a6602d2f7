#!/usr/bin/env bash
# The Windows zip builds reproducibly: scripts/windows.sh run from a copy of
# the source tree in another folder, into another build folder (SDL.dll built
# there too), with another time zone, locale and umask, gives the same zip as
# a build from the tree itself, bit for bit. Each folder keeps its SDL build,
# so only a first run compiles SDL. `windows_reproducible.sh SOURCE FIRST OUT`.
set -euo pipefail
source_dir=$(realpath "$1") first=$(realpath -m "$2") out=$(realpath -m "$3")

# Deeper, and named otherwise, so that no path of the first build fits.
copy=$out/again/elsewhere/tree
rm -rf "$copy"
"$(dirname "$0")/copy_tree.sh" "$source_dir" "$copy"

zip_a=$("$source_dir/scripts/windows.sh" "$first" | tail -n 1)
zip_b=$(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 "$copy/scripts/windows.sh" "$out/again/elsewhere/build" |
  tail -n 1)
sums=$(sha256sum "$zip_a" "$zip_b")
if cmp -s "$zip_a" "$zip_b"; then
  echo "ok   ${zip_a##*/} built twice, the same: sha256 ${sums%% *}"
  exit 0
fi
echo "FAIL ${zip_a##*/} differs between the two builds:"
echo "$sums"
rm -rf "$out/unpacked"
unzip -q "$zip_a" -d "$out/unpacked/a"
unzip -q "$zip_b" -d "$out/unpacked/b"
diff -rq "$out/unpacked/a" "$out/unpacked/b" || true
exit 1
