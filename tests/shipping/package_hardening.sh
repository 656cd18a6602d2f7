#!/usr/bin/env bash
# The packaged viewer has every protection the build flags give: position
# independence, stack protector, fortified libc calls, read-only relocations
# and immediate binding, as hardening-check reports them.
set -euo pipefail
deb=$(ls "$1"/gridwalk_*.deb) work=$2
rm -rf "$work"
dpkg-deb -x "$deb" "$work"
viewer=$work/usr/games/gridwalk
failed=0

# Its exit status also counts protections that are not asked for here (see
# below), so the lines are the verdict.
report=$(hardening-check "$viewer") || true
protections=("Position Independent Executable" "Stack protected" "Fortify Source functions"
             "Read-only relocations" "Immediate binding")
for protection in "${protections[@]}"; do
  line=$(grep "^ $protection: " <<<"$report") || line="not reported"
  if [[ $line == " $protection: yes"* ]]; then
    echo "ok   $protection:${line#*:}"
  else
    echo "FAIL $protection: ${line#*: }"; failed=1
  fi
done
# Newer hardening-check also looks for stack clash and control-flow
# protection. Debian 12's build flags give neither. Debian 13's give both, but
# its C library's start files (Scrt1.o, crti.o) carry no control-flow marking,
# so no program linked there keeps it (/usr/bin/ls neither), and stack clash
# shows only in functions with large frames. Shown, not judged.
while IFS= read -r line; do
  [[ $line == " "*": "* ]] || continue
  name=${line# } asked=0
  for protection in "${protections[@]}"; do
    [[ ${name%%: *} == "$protection" ]] && asked=1
  done
  ((asked)) || echo "note $name"
done <<<"$report"
exit "$failed"
