#!/usr/bin/env bash
# Runs inside a fresh root, from /root/in, which holds the package and its
# unpacked source: installs the package with apt as a user would; checks that
# the menu finds the viewer and its icons; runs its installed-package tests
# with autopkgtest, which installs their own dependencies; builds the package
# again from the source with no more than apt-get build-dep ./ brings; and
# checks that the viewer, started from the menu entry, draws and quits and
# loads nothing but what the package's dependencies brought.
# `package_in_fresh_root.sh CODENAME` (run by fresh_root.sh).
set -euo pipefail
codename=$1
cd /root/in
export DEBIAN_FRONTEND=noninteractive
failed=0
fail() { echo "FAIL $*"; failed=1; }
apt_install() {
  apt-get install -y -q --no-install-recommends "$@" >>apt.log 2>&1 || { tail -n 20 apt.log; exit 1; }
}

deb=$(ls gridwalk_*.deb)
# Without recommended packages: what the viewer needs must be a dependency.
apt_install "./$deb"
# Here-strings, not process substitution: a root made inside another such
# root may have no /dev/fd.
mapfile -t installed <<<"$(dpkg-query -W -f='${Package}\n')"
echo "ok   apt-get install ./$deb on a fresh $codename root: ${#installed[@]} packages in all ($SECONDS s)"

# The menu runs the entry's command for a user, on a user's PATH.
entry=/usr/share/applications/gridwalk.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
viewer=$(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i bash -c ". /etc/profile && command -v '$command'") ||
  fail "$entry: Exec=$command is not on a user's PATH"
for file in 48x48/apps/$icon.png 128x128/apps/$icon.png scalable/apps/$icon.svg; do
  [[ -f /usr/share/icons/hicolor/$file ]] || fail "$entry: Icon=$icon has no $file"
done
((failed == 0)) && echo "ok   the menu entry's $command is $viewer for a user, with its icons"

# The installed-package tests as Debian's CI runs them, before anything but
# the package and autopkgtest is in: autopkgtest installs the tests' Depends
# itself, so they must be enough. The source tree (a directory, named with a
# final /) gives the tests; the .deb is the package under test.
apt_install autopkgtest
if autopkgtest --output-dir=autopkgtest "source/" "./$deb" -- null >autopkgtest.log 2>&1; then
  sed 's/^/     /' autopkgtest/*-stdout
  echo "ok   autopkgtest: $(tr -s ' \n' '  ' <autopkgtest/summary)($SECONDS s)"
else
  tail -n 30 autopkgtest.log; fail "autopkgtest, see above"
fi
# Back to the package's install alone, for the build below to prove its
# Build-Depends.
added() {
  local package
  while IFS= read -r package; do
    [[ " ${installed[*]} " == *" $package "* ]] || echo "$package"
  done <<<"$(dpkg-query -W -f='${Package}\n')"
}
mapfile -t added_packages <<<"$(added)"
apt-get purge -y -q "${added_packages[@]}" >>apt.log 2>&1 || { tail -n 20 apt.log; exit 1; }
[[ -z $(added) ]] || fail "packages left after autopkgtest's were purged: $(added | tr '\n' ' ')"

# Build-Depends are complete: a root with nothing but the package and what
# apt-get build-dep ./ installs builds it, in a copy, leaving the source as
# it was.
cp -a source build
start=$SECONDS
apt-get build-dep -y -q --no-install-recommends ./build/ >>apt.log 2>&1 || { tail -n 20 apt.log; exit 1; }
if (cd build && DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -us -uc -b) >build.log 2>&1; then
  echo "ok   apt-get build-dep ./ brought all dpkg-buildpackage -us -uc -b needed ($((SECONDS - start)) s)"
else
  tail -n 20 build.log; fail "dpkg-buildpackage with only the Build-Depends installed"
fi

# What came in after the package, the build dependencies above and the
# display and the tests' tools here, brings libraries too: what the viewer
# loads is checked against the list taken right after the package's install.
apt_install xvfb xdotool imagemagick
source/tests/e2e/xvfb.sh start xvfb >/dev/null
trap 'source/tests/e2e/xvfb.sh stop xvfb >/dev/null' EXIT
# The dynamic loader names every library it starts, dlopened ones included.
printf '#!/bin/sh\nLD_DEBUG=libs exec %s "$@"\n' "$viewer" >traced-viewer
chmod +x traced-viewer
DISPLAY=$(<xvfb/display) source/scripts/view-once.sh ./traced-viewer run >/dev/null || exit 1
status=$(<run/status)
[[ $status == 0 && ! -s run/stdout ]] || fail "the viewer ended with status $status, printing: $(cat run/stdout)"
mapfile -t libraries <<<"$(sed -n 's/.*calling init: //p' run/stderr | sort -u)"
[[ -n ${libraries[0]} ]] || fail "the loader named no library the viewer started"
for library in "${libraries[@]}"; do
  [[ -n $library ]] || continue
  real=$(realpath "$library")
  # Debian 12's packages list libraries under /lib as often as /usr/lib.
  owner=$(dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null) || owner="no package"
  owner=${owner%%:*}
  [[ " ${installed[*]} " == *" $owner "* ]] || fail "the viewer loaded $library, of $owner, which the package did not bring"
done
((failed == 0)) &&
  echo "ok   the viewer drew, quit on Escape with status 0 and loaded ${#libraries[@]} libraries, all the package's dependencies ($SECONDS s)"
trap - EXIT
source/tests/e2e/xvfb.sh stop xvfb >/dev/null

exit "$failed"
