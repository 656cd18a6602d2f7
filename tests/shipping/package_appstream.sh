#!/usr/bin/env bash
# The package's AppStream data passes appstreamcli validate-tree --pedantic
# --no-net, which also checks it against the menu entry and icons beside it,
# and points where it should: its launchable is the package's menu entry, its
# screenshot is the README's, and its licence is the one in LICENSE.
# `package_appstream.sh OUT SOURCE URL WORK`, URL being where the project is
# published.
set -euo pipefail
deb=$(ls "$1"/gridwalk_*.deb) source_dir=$2 url=$3 work=$4
rm -rf "$work"
dpkg-deb -x "$deb" "$work"
failed=0
fail() { echo "FAIL $*"; failed=1; }

# Two remarks are right for this program and pass, named with their subject:
# its domain is under .example, a top-level domain that AppStream does not
# know, so the id may not look reverse-DNS to it; and Debian 12's AppStream
# 0.16 predates the <developer> element, which 1.0 (Debian 13) asks for.
accepted=("cid-maybe-not-rdns example.c_seed_b62116da.gridwalk" "unknown-tag developer")
# Its verdict line starts with a check mark in a UTF-8 locale, "?" in C.
report=$(appstreamcli validate-tree --pedantic --no-net "$work" 2>&1) || true
remarks=$(sed -nE 's/^ *[EWIP]: [^ ]+ (.*)$/\1/p' <<<"$report")
while IFS= read -r remark; do
  [[ -z $remark ]] && continue
  found=0
  for ok in "${accepted[@]}"; do [[ $remark == "$ok" ]] && found=1; done
  if ((found)); then echo "note appstreamcli: $remark (accepted)"; else fail "appstreamcli: $remark"; fi
done <<<"$remarks"
grep -q 'Validation was successful' <<<"$report" || fail "appstreamcli: $report"

metainfo=$(ls "$work"/usr/share/metainfo/*.metainfo.xml)
tag() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo"; }
[[ -f $work/usr/share/applications/$(tag launchable) ]] || fail "launchable $(tag launchable) is not in the package"
image=$(tag image)
[[ $image == "$url/"* && -f $source_dir/${image#"$url/"} ]] ||
  fail "the screenshot $image is not a file of the repository under $url"
grep -qF "](${image#"$url/"})" "$source_dir/README.md" || fail "the README does not show the screenshot $image"
[[ $(tag project_license) == MIT && $(head -n 1 "$source_dir/LICENSE") == "MIT License" ]] ||
  fail "project_license $(tag project_license), LICENSE begins '$(head -n 1 "$source_dir/LICENSE")'"
((failed == 0)) && echo "ok   ${metainfo#"$work"} valid; launchable, screenshot and licence found"
exit "$failed"
