#!/usr/bin/env bash
# Runs a command of this repository on a fresh Debian release, as a newcomer
# there would: `on-debian.sh [--at DIR] [--first SETUP --go FILE] SUITE
# COMMAND [ARG...]`, for example
# `scripts/on-debian.sh --at '/tmp/my clone' forky ./test.sh`. mmdebstrap
# makes a minimal root of SUITE from the Debian archive (git and nothing else
# besides apt), a clean clone of the committed HEAD goes to DIR in it
# (/root/gridwalk unless told: anywhere a user may clone, /tmp or a path with
# a space included), and the command runs there as root, with a clean
# environment. Needs root. Fails when the command fails.
#
# With --first and --go, the shell command SETUP runs there first, at the
# lowest priority (nice 19), and COMMAND only once FILE exists on this
# machine, in a folder anyone may read (when not run as root, mmdebstrap's
# hooks run in a user namespace of their own); the run fails if the folder
# goes first, or after four hours. CI readies the next release's root that
# way (`--first './test.sh --setup-only'`) while the tests before it run.
set -euo pipefail
at=/root/gridwalk first= go=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --at) at=$2 ;;
    --first) first=$2 ;;
    --go) go=$2 ;;
    *) break ;;
  esac
  shift 2
done
(($# >= 2)) && [[ -z $first && -z $go || -n $first && -n $go ]] ||
  { echo "usage: $0 [--at DIR] [--first SETUP --go FILE] SUITE COMMAND [ARG...]" >&2; exit 2; }
suite=$1
shift
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/suites.sh"

"$top/scripts/packages.sh" mmdebstrap
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local "$top" "$work/gridwalk"
printf -v command '%q ' "$@"
printf 'mkdir -p %q && mv /root/gridwalk-clone %q\n' "$(dirname "$at")" "$at" >"$work/place"
printf 'cd %q && exec %s\n' "$at" "$command" >"$work/command"
mv "$work/gridwalk" "$work/gridwalk-clone"
# Each step runs in the root with a clean environment; SETUP, when given, and
# the wait for FILE, which the hook does out here, where the file is, come
# between the clone's move and the command.
in_root='chroot "$1" env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin'
steps=(--customize-hook="$in_root bash /root/place")
if [[ -n $first ]]; then
  printf 'cd %q && exec nice -n 19 bash -c %q\n' "$at" "$first" >"$work/first"
  steps+=(--customize-hook="$in_root bash /root/first"
          --customize-hook="$(printf 'n=0; until [ -e %q ]; do [ -d %q ] && [ $((n += 1)) -le 14400 ] || exit 1; sleep 1; done' \
                               "$go" "$(dirname "$go")")")
fi
steps+=(--customize-hook="$in_root bash /root/command")
# The root is only a hook's working directory: mmdebstrap gives it /proc,
# /sys and /dev inside a mount namespace of its own, unshared, and deletes it
# at the end, so nothing is left mounted or on disk whatever the command does.
# The target /dev/null keeps nothing.
echo "on-debian: $suite, in $at: ${first:+$first, then once $go is there: }$*"
set_suite_options "$suite"
mmdebstrap --mode=unshare --variant=apt --include=git --quiet "${suite_options[@]}" \
  --customize-hook="copy-in '$work/gridwalk-clone' '$work/place' '$work/command' ${first:+'$work/first'} /root" \
  "${steps[@]}" "$suite" /dev/null
