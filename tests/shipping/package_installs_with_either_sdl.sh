#!/usr/bin/env bash
# apt would install the package, given as the README gives it
# (apt-get install ./gridwalk_*.deb in the build tree), beside each SDL 1.2
# runtime of this release that puts libSDL-1.2.so.0 where the loader looks:
# libsdl1.2debian (the classic library, or sdl12-compat where that is the
# only SDL 1.2), and sdl12-compat's shim in the classic library's place where
# the release has one. Simulated (apt-get -s): nothing changes. Fails when apt
# knows no libsdl1.2debian, as before its first apt-get update, rather than
# pass over the check.
set -euo pipefail
cd "$1"
runtimes=()
for runtime in libsdl1.2debian libsdl1.2-compat-shim; do
  if [[ $(apt-cache policy "$runtime" 2>/dev/null) == *"Candidate: "[0-9]* ]]; then
    runtimes+=("$runtime")
  elif [[ $runtime == libsdl1.2debian ]]; then
    echo "FAIL apt knows no $runtime: run apt-get update"; exit 1
  else
    echo "ok   $runtime: not in this release"
  fi
done
failed=0

for runtime in "${runtimes[@]}"; do
  if ! out=$(apt-get install -s -q ./gridwalk_*.deb "$runtime" 2>&1); then
    echo "FAIL with $runtime, apt refuses:"; tail -n 8 <<<"$out"; failed=1; continue
  fi
  # apt must not reach for another runtime to satisfy the Depends.
  reached=
  for other in "${runtimes[@]}"; do
    [[ $other != "$runtime" ]] && grep -q "^Inst $other " <<<"$out" && reached=$other
  done
  if ! grep -q '^Conf gridwalk ' <<<"$out" || [[ -n $reached ]]; then
    echo "FAIL with $runtime, apt would do:"; grep -E '^(Inst|Remv|Conf) ' <<<"$out"; failed=1; continue
  fi
  echo "ok   installs with $runtime"
done
exit "$failed"
