#!/usr/bin/env bash
# blhc finds nothing in the package's build log: every compile and link used
# the hardening and other flags dpkg-buildflags gives, bind-now included, as
# debian/rules asks for all of them. PIE is not asked of blhc: Debian's
# compilers make it by default, without the flag blhc would look for, and
# package_hardening checks it in the binary.
set -euo pipefail
log=$1/build.log

if findings=$(blhc --bindnow "$log" 2>&1); then
  echo "ok   blhc --bindnow: nothing in $log"
else
  echo "$findings"; echo "FAIL blhc found the lines above in $log"; exit 1
fi
