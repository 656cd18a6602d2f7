#!/usr/bin/env bash
# Builds the Debian package with its unit and loop tests on another Debian
# architecture, as a build daemon of that architecture would:
# `on-arch.sh [--then SCRIPT] ARCH SUITE [OUT]`, for example
# `scripts/on-arch.sh i386 bookworm` or `scripts/on-arch.sh arm64 trixie /tmp/arm64`. mmdebstrap makes a fresh
# buildd root of SUITE for ARCH with the package's build dependencies, a clean
# clone of the committed HEAD goes to /root/gridwalk in it, and
# dpkg-buildpackage -us -uc -b runs there, tests included. OUT, when given,
# receives the build log and the .deb files. Needs root. Fails when the build
# or a test fails. With --then, SCRIPT (a path in the repository) then runs in
# the same root, from the clone, given the folder that holds the .deb, and
# fails the run when it fails: tests/shipping/viewer_looks.sh, say, which
# runs the built viewer there.
#
# An architecture this machine cannot run (arm64 or s390x on amd64) runs under
# qemu-user: its interpreters are registered in a binfmt_misc of a user
# namespace of this script's own (Linux 6.7 or later), so the machine's own
# binfmt_misc is neither needed nor touched. i386 runs natively on amd64.
set -euo pipefail
then=
if [[ ${1:-} == --then ]]; then
  then=$2
  shift 2
fi
(($# >= 2)) || { echo "usage: $0 [--then SCRIPT] ARCH SUITE [OUT]" >&2; exit 2; }
arch=$1 suite=$2 out=${3:-}
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/suites.sh"
set_suite_options "$suite"

"$top/scripts/packages.sh" mmdebstrap arch-test
native=1 how=native
arch-test "$arch" >/dev/null 2>&1 || native=0
if ((!native)); then
  "$top/scripts/packages.sh" qemu-user-static
  case $arch in
    arm64) qemu=aarch64 ;;
    armel | armhf) qemu=arm ;;
    ppc64el) qemu=ppc64le ;;
    *) qemu=$arch ;;
  esac
  binfmt=/usr/lib/binfmt.d/qemu-$qemu.conf
  [[ -e $binfmt ]] || { echo "on-arch: no qemu-user interpreter for $arch ($binfmt)"; exit 1; }
  how="under qemu-$qemu"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local "$top" "$work/gridwalk"
mkdir "$work/out"
# The build's own status and time go to out/, so the hook succeeds and the log
# comes out even when the build fails.
cat >"$work/build" <<'EOF'
cd /root/gridwalk
start=$(date +%s)
status=0
DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -us -uc -b >/root/out/build.log 2>&1 || status=$?
echo "$status $(($(date +%s) - start))" >/root/out/status
cp /root/*.deb /root/out/ 2>/dev/null || true
EOF
# The script after it, only when the build passed; its output and status also
# go to out/.
cat >"$work/then" <<EOF
cd /root/gridwalk
read -r status _ </root/out/status
[[ -z '$then' || \$status != 0 ]] && exit 0
status=0
bash '$then' /root/out >/root/out/then.log 2>&1 || status=\$?
echo "\$status" >/root/out/then-status
EOF

# man-db's index of the manual pages is of no use to a build root, and under
# qemu-user it is rebuilt slowly after every install: turned off before the
# build dependencies bring man-db.
bootstrap=(mmdebstrap --mode=unshare --variant=buildd --arch="$arch" --quiet "${suite_options[@]}"
  --customize-hook="copy-in '$work/gridwalk' '$work/build' '$work/then' '$work/out' /root"
  --customize-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections'
  --customize-hook='chroot "$1" sh -c "apt-get build-dep -y -q /root/gridwalk >/root/out/build-deps.log 2>&1 || { tail -n 20 /root/out/build-deps.log; exit 1; }"'
  --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin bash /root/build'
  --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin bash /root/then'
  --customize-hook="sync-out /root/out '$work/out'"
  "$suite" /dev/null)

echo "on-arch: $arch $suite: $how, fresh root and build"
start=$SECONDS
if ((native)); then
  "${bootstrap[@]}"
else
  # The namespace maps every id to itself, so the root's files belong to the
  # same ids as on disk; its binfmt_misc serves it and every namespace below.
  # The maps are written from out here, once the child has its namespace.
  # Both sides wait for the other at most 10 s.
  unshare --user --mount --propagation private bash -c '
    set -euo pipefail
    for _ in $(seq 100); do [[ $(id -u) == 0 ]] && break; sleep 0.1; done
    [[ $(id -u) == 0 ]] || { echo "on-arch: no id map for the namespace" >&2; exit 1; }
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    sed -n "/^:/p" "$0" >/proc/sys/fs/binfmt_misc/register
    exec "$@"' "$binfmt" "${bootstrap[@]}" &
  child=$!
  for _ in $(seq 100); do
    [[ $(readlink "/proc/$child/ns/user") != "$(readlink /proc/self/ns/user)" ]] && break
    sleep 0.1
  done
  echo '0 0 4294967295' >"/proc/$child/uid_map"
  echo '0 0 4294967295' >"/proc/$child/gid_map"
  wait "$child"
fi
total=$((SECONDS - start))

read -r status build_seconds <"$work/out/status"
log=$work/out/build.log
if [[ -n $out ]]; then
  rm -rf "$out"
  cp -r "$work/out" "$out"
  log=$out/build.log
fi
# dh_auto_test's summary line is the proof that the tests were built and run.
tests=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$work/out/build.log")
if ((status != 0)) || [[ -z $tests ]]; then
  tail -n 30 "$work/out/build.log"
  echo "FAIL on-arch: $arch $suite: dpkg-buildpackage status $status${out:+, log: $log}"
  exit 1
fi
echo "ok   on-arch: $arch $suite: $tests tests passed; package built in $build_seconds s, $total s with the root"
if [[ -n $then ]]; then
  sed 's/^/  /' "$work/out/then.log"
  if [[ $(<"$work/out/then-status") != 0 ]]; then
    echo "FAIL on-arch: $arch $suite: $then${out:+, log: $out/then.log}"
    exit 1
  fi
  echo "ok   on-arch: $arch $suite: $then passed"
fi
