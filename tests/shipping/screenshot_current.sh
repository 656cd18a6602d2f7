#!/usr/bin/env bash
# The committed pictures still show what the viewer draws, on any release:
# docs/screenshot.png, a whole first frame, is the grid from the start pose as
# the grid model projects it, in the viewer's two colours alone (the
# end-to-end tests hold the viewer to the same model); and each PNG icon is
# what this machine's ImageMagick derives from that screenshot. Retake them
# all with scripts/screenshot.sh. `screenshot_current.sh SOURCE PICTURE_CHECK
# OUT`, PICTURE_CHECK being the built tests/e2e/picture_check.cpp.
set -euo pipefail
source_dir=$1 picture_check=$2 out=$3
failed=0

rm -rf "$out"
mkdir -p "$out"
# 8 bits a sample, named: ImageMagick 7 would write the two-colour PNG's
# depth of one bit into the PPM.
convert "$source_dir/docs/screenshot.png" -depth 8 "ppm:$out/screenshot.ppm"
if shown=$("$picture_check" "$out/screenshot.ppm" 2>&1); then
  echo "ok   docs/screenshot.png shows $shown"
else
  echo "FAIL docs/screenshot.png: $shown"; failed=1
fi

"$source_dir/scripts/screenshot.sh" --icons "$source_dir/docs/screenshot.png" "$out"
for icon in data/icons/gridwalk-48.png data/icons/gridwalk-128.png; do
  # compare prints the count of differing pixels first on stderr (ImageMagick
  # 7 adds the fraction after it); exit 1 means some differ.
  differing=$(compare -metric AE "$source_dir/$icon" "$out/$icon" null: 2>&1) || true
  if [[ ${differing%% *} == 0 ]]; then
    echo "ok   $icon is what docs/screenshot.png gives"
  else
    echo "FAIL $icon: $differing pixels differ from what docs/screenshot.png gives, in $out"; failed=1
  fi
done
exit "$failed"
