#!/usr/bin/env bash
# The Debian package builds and its unit and loop tests pass on i386, whose
# x87 arithmetic is the likeliest to round otherwise than amd64's: a fresh
# i386 root of this machine's release, made by scripts/on-arch.sh from the
# committed HEAD (not the working tree). OUT receives the build log and the
# .deb files. `package_on_i386.sh SOURCE OUT`.
set -euo pipefail
source_dir=$1 out=$2
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# mmdebstrap hands apt a pipe by its number, for dash to write to, and dash
# takes one digit only: with the descriptors that what started this test left
# open (ctest, an outer mmdebstrap), the number can pass 9.
for path in /proc/self/fd/*; do
  fd=${path##*/}
  if ((fd > 2)) && [[ -e $path ]]; then exec {fd}>&-; fi
done
exec "$source_dir/scripts/on-arch.sh" i386 "$codename" "$out"
