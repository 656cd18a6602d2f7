#!/usr/bin/env bash
# The version and the date are the same everywhere: debian/changelog's newest
# entry (its date as a UTC day), CMake's version, the package, its manual page
# and AppStream data, and the manual page of the build tree, configured
# without SOURCE_DATE_EPOCH as ./run.sh does; CMake's project version is the
# version's leading numbers.
# `package_versions.sh OUT SOURCE VERSION PROJECT_VERSION BUILD_TREE WORK`.
set -euo pipefail
deb=$(ls "$1"/gridwalk_*.deb) source_dir=$2 cmake_version=$3 project_version=$4 build=$5 work=$6
rm -rf "$work"
dpkg-deb -x "$deb" "$work"
changelog=$source_dir/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -SVersion)
date=$(date -u -d "@$(dpkg-parsechangelog -l "$changelog" -STimestamp)" +%F)
failed=0
fail() { echo "FAIL $*"; failed=1; }

# Each place, and the version and date found there.
page_of() { sed -nE 's/^\.TH GRIDWALK 6 ([^ ]+) "gridwalk ([^"]+)".*/\2 \1/p'; }
places=(
  "CMake's version|$cmake_version $date"
  "the package's control file|$(dpkg-deb -f "$deb" Version) $date"
  "the packaged manual page|$(zcat "$work/usr/share/man/man6/gridwalk.6.gz" | page_of)"
  "the packaged AppStream data|$(sed -nE 's/.*<release version="([^"]+)" date="([^"]+)".*/\1 \2/p' \
                                   "$work"/usr/share/metainfo/*.metainfo.xml)"
  "$build/gridwalk.6|$(page_of <"$build/gridwalk.6")"
)
for place in "${places[@]}"; do
  [[ ${place#*|} == "$version $date" ]] ||
    fail "${place%%|*} has '${place#*|}', debian/changelog '$version $date'"
done
[[ $project_version == "${version%%[+~]*}" ]] ||
  fail "CMake's project version is $project_version, not the leading numbers of $version"
((failed == 0)) && echo "ok   version $version, date $date: debian/changelog, CMake, the package, its manual page and AppStream data, and $build/gridwalk.6 agree"
exit "$failed"
