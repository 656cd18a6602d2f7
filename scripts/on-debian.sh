#!/usr/bin/env bash
# Runs a command of this repository on a fresh Debian release, as a newcomer
# there would: `on-debian.sh SUITE COMMAND [ARG...]`, for example
# `scripts/on-debian.sh trixie ./test.sh`. mmdebstrap makes a minimal root of
# SUITE from the Debian archive (git and nothing else besides apt), a clean
# clone of the committed HEAD goes to /root/gridwalk in it, and the command
# runs there as root, with a clean environment. Needs root. Fails when the
# command fails.
set -euo pipefail
suite=$1
shift
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/packages.sh" mmdebstrap
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local "$top" "$work/gridwalk"
printf -v command '%q ' "$@"
echo "cd /root/gridwalk && exec $command" >"$work/command"
# The root is only a hook's working directory: mmdebstrap gives it /proc,
# /sys and /dev inside a mount namespace of its own, unshared, and deletes it
# at the end, so nothing is left mounted or on disk whatever the command does.
# The target /dev/null keeps nothing.
echo "on-debian: $suite: $*"
mmdebstrap --mode=unshare --variant=apt --include=git --quiet \
  --customize-hook="copy-in '$work/gridwalk' '$work/command' /root" \
  --customize-hook='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin bash /root/command' \
  "$suite" /dev/null
