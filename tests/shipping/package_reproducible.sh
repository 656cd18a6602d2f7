#!/usr/bin/env bash
# The package builds reproducibly: built again from another copy of the same
# source, later, in another folder, with another time zone, locale and umask,
# one build job, and DEB_BUILD_OPTIONS=nocheck, every .deb comes out the same
# as the first build's, bit for bit. `package_reproducible.sh SOURCE FIRST OUT`.
set -euo pipefail
source_dir=$1 first=$2 out=$3
here=$(dirname "$0")

# Deeper, and named otherwise, so that no path of the first build fits.
second=$out/again/elsewhere
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="nocheck parallel=1" \
   "$here/package_build.sh" "$source_dir" "$second")

failed=0
for deb in "$first"/*.deb; do
  name=${deb##*/}
  sums=$(sha256sum "$deb" "$second/$name" 2>&1) || true
  if cmp -s "$deb" "$second/$name"; then
    echo "ok   $name built twice, the same: sha256 ${sums%% *}"
  else
    echo "FAIL $name differs between the two builds (diffoscope shows how):"
    echo "$sums"
    failed=1
  fi
done
exit "$failed"
