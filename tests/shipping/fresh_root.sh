#!/usr/bin/env bash
# A fresh root of the release this machine runs, made by mmdebstrap with
# nothing but apt, as a newcomer's machine would be: SCRIPT, of this
# directory, runs in it as root with a clean environment and no display, from
# /root/in, which holds the package OUT's .deb and its unpacked source in
# source/. Its output is printed; this fails when it fails. Nothing is
# installed here, and nothing of the root is kept.
# `fresh_root.sh OUT WORK SCRIPT`.
set -euo pipefail
out=$1 work=$2 script=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/suites.sh"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
set_suite_options "$codename"

rm -rf "$work"
mkdir -p "$work/in/source"
cp "$out"/gridwalk_*.deb "$here/$script" "$work/in/"
# The source as Debian's CI has it, unpacked from the source package.
tar -C "$work/in/source" --strip-components=1 -xf "$(ls "$out"/gridwalk_*.tar.*)"
# The root lives only inside mmdebstrap: the target /dev/null keeps nothing.
# It runs in a namespace of its own, so it also works where this test itself
# runs in such a root. The script writes its lines to checks.log here.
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
  exec mmdebstrap --variant=apt --mode=unshare "${suite_options[@]}" \
    --customize-hook="copy-in '$work/in' /root" \
    --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin '"\
                      bash /root/in/$script $codename >'$work/checks.log' 2>&1" \
    "$codename" /dev/null 2>"$work/mmdebstrap.log"
) || status=$?
[[ -e $work/checks.log ]] && cat "$work/checks.log"
if ((status != 0)); then
  [[ -e $work/checks.log ]] || tail -n 30 "$work/mmdebstrap.log"
  echo "FAIL on the fresh $codename root, see above"; exit 1
fi
