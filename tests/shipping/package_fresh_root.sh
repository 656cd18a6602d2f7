#!/usr/bin/env bash
# The package on a fresh root of the release this machine runs, made by
# mmdebstrap with nothing but apt: installed as a user would install it, and
# tested there by in_fresh_root.sh, its installed-package tests (autopkgtest)
# included. Nothing is installed here, and nothing of the root is kept.
# `package_fresh_root.sh OUT WORK`.
set -euo pipefail
out=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

rm -rf "$work"
mkdir -p "$work/in/source"
cp "$out"/gridwalk_*.deb "$here/in_fresh_root.sh" "$work/in/"
# The source as Debian's CI has it, unpacked from the source package.
tar -C "$work/in/source" --strip-components=1 -xf "$(ls "$out"/gridwalk_*.tar.*)"
# The root lives only inside mmdebstrap: the target /dev/null keeps nothing.
# It runs in a namespace of its own, so it also works where this test itself
# runs in such a root. The checks write their lines to checks.log here.
rm -f "$work/checks.log"
status=0
(
  # mmdebstrap hands apt a pipe by its number, for dash to write to, and dash
  # takes one digit only: with the descriptors that what started this test
  # left open (ctest, an outer mmdebstrap), the number can pass 9.
  for path in /proc/self/fd/*; do
    fd=${path##*/}
    if ((fd > 2)) && [[ -e $path ]]; then exec {fd}>&-; fi
  done
  exec mmdebstrap --variant=apt --mode=unshare \
    --customize-hook="copy-in '$work/in' /root" \
    --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin '"\
                      bash /root/in/in_fresh_root.sh $codename >'$work/checks.log' 2>&1" \
    "$codename" /dev/null 2>"$work/mmdebstrap.log"
) || status=$?
[[ -e $work/checks.log ]] && cat "$work/checks.log"
if ((status != 0)); then
  [[ -e $work/checks.log ]] || tail -n 30 "$work/mmdebstrap.log"
  echo "FAIL on the fresh $codename root, see above"; exit 1
fi
