#!/usr/bin/env bash
# lintian --pedantic finds no error and no warning in the package: the binary
# packages with their .buildinfo (through the .changes) and the source
# package. Every tag it does find, of any kind, is shown. An override, where a
# tag is right for this program, belongs in debian/ with its reason.
set -euo pipefail
out=$1
cd "$out"
failed=0

for subject in gridwalk_*.changes gridwalk_*.dsc; do
  # lintian's standard error holds only its own notes, such as that it runs
  # as root; the tags are on standard output.
  status=0
  tags=$(lintian --pedantic --display-info --show-overrides --fail-on error,warning "$subject" 2>lintian.log) || status=$?
  [[ -n $tags ]] && sed 's/^/     /' <<<"$tags"
  if ((status != 0)) || grep -q '^[EW]: ' <<<"$tags"; then
    echo "FAIL lintian $subject: status $status"; cat lintian.log; failed=1
  else
    echo "ok   lintian --pedantic $subject: no error or warning, $(grep -c . <<<"$tags" || true) other tags"
  fi
done
exit "$failed"
