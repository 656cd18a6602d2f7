#!/usr/bin/env bash
# Builds the Debian package as Debian does, from a copy of the source tree in
# a folder gridwalk-VERSION: the source package with dpkg-source -b, then the
# binary packages with dpkg-buildpackage -us -uc -b, both put in OUT, the log
# in OUT/build.log.
# Checks that both came out under their expected names, and that the build
# ran the unit and loop tests, or, with nocheck in DEB_BUILD_OPTIONS, built
# and ran none. `package_build.sh SOURCE OUT`.
set -euo pipefail
source_dir=$(realpath "$1") out=$(realpath -m "$2")
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)
arch=$(dpkg --print-architecture)
log=$out/build.log

rm -rf "$out"
mkdir -p "$out"
# The build itself runs in a scratch folder under TMPDIR, down OUT's path with
# every character but letters, digits and ._/- made a _, and only what it
# makes comes to OUT: dpkg-buildflags leaves out the flag that keeps the
# build's path out of the binaries where that path has a space (a clone in
# "~/my projects", say), and the package would then differ from one folder to
# the next.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gridwalk-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
built=$scratch${out//[^[:alnum:]._\/-]/_}
tree=$built/gridwalk-$version
mkdir -p "$tree"
"$(dirname "$0")/copy_tree.sh" "$source_dir" "$tree"

if ! missing=$(cd "$tree" && dpkg-checkbuilddeps 2>&1); then
  echo "FAIL $missing"; exit 1
fi
# dh builds with one job unless told more.
: "${DEB_BUILD_OPTIONS=parallel=$(nproc)}"
export DEB_BUILD_OPTIONS
start=$SECONDS
if ! { (cd "$built" && dpkg-source -b "${tree##*/}") && (cd "$tree" && dpkg-buildpackage -us -uc -b); } >"$log" 2>&1; then
  tail -n 20 "$log"; echo "FAIL dpkg-buildpackage, log: $log"; exit 1
fi
seconds=$((SECONDS - start))
find "$built" -maxdepth 1 -type f -exec mv -t "$out" {} +

failed=0
for made in "gridwalk_${version}.dsc" "gridwalk_${version}_$arch.deb" "gridwalk-dbgsym_${version}_$arch.deb"; do
  [[ -f $out/$made ]] || { echo "FAIL no $made in $out"; failed=1; }
done
# dh_auto_test says nothing when there is no test to run, so the count is
# the proof that the tests were built and run.
tests=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")
if [[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]]; then
  if [[ -n $tests ]] || grep -q gridwalk_tests "$log"; then
    echo "FAIL DEB_BUILD_OPTIONS=nocheck, yet the tests were built or run"; failed=1
  else
    tests="none, nocheck"
  fi
elif [[ -z $tests || $tests == 0 ]]; then
  echo "FAIL the unit and loop tests did not run, or did not all pass: see $log"; failed=1
fi
((failed == 0)) &&
  echo "ok   gridwalk_${version}_$arch.deb and its source package, built in $seconds s, now in $out; tests: $tests"
exit "$failed"
