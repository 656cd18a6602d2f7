#!/usr/bin/env bash
# Runs a command of this repository on a fresh Debian release, as a newcomer
# there would: `on-debian.sh [--at DIR] SUITE COMMAND [ARG...]`, for example
# `scripts/on-debian.sh --at '/tmp/my clone' forky ./test.sh`. mmdebstrap
# makes a minimal root of SUITE from the Debian archive (git and nothing else
# besides apt), a clean clone of the committed HEAD goes to DIR in it
# (/root/gridwalk unless told: anywhere a user may clone, /tmp or a path with
# a space included), and the command runs there as root, with a clean
# environment. Needs root. Fails when the command fails.
set -euo pipefail
at=/root/gridwalk
if [[ ${1:-} == --at ]]; then
  at=$2
  shift 2
fi
(($# >= 2)) || { echo "usage: $0 [--at DIR] SUITE COMMAND [ARG...]" >&2; exit 2; }
suite=$1
shift
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/suites.sh"

"$top/scripts/packages.sh" mmdebstrap
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local "$top" "$work/gridwalk"
printf -v command '%q ' "$@"
printf 'mkdir -p %q && mv /root/gridwalk-clone %q && cd %q && exec %s\n' \
  "$(dirname "$at")" "$at" "$at" "$command" >"$work/command"
mv "$work/gridwalk" "$work/gridwalk-clone"
# The root is only a hook's working directory: mmdebstrap gives it /proc,
# /sys and /dev inside a mount namespace of its own, unshared, and deletes it
# at the end, so nothing is left mounted or on disk whatever the command does.
# The target /dev/null keeps nothing.
echo "on-debian: $suite, in $at: $*"
set_suite_options "$suite"
mmdebstrap --mode=unshare --variant=apt --include=git --quiet "${suite_options[@]}" \
  --customize-hook="copy-in '$work/gridwalk-clone' '$work/command' /root" \
  --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin bash /root/command' \
  "$suite" /dev/null
