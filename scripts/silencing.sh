#!/usr/bin/env bash
# Fails when a warning or a finding is silenced in the code instead of fixed:
# a NOLINT, a diagnostic pragma, an inline cppcheck suppression or a
# no_sanitize attribute under src/, tests/ or bench/, or a -Wno- option in a
# CMake file. What is meant to stay goes in the checks' own configuration,
# with why: .clang-tidy, scripts/cppcheck.supp.
set -euo pipefail
cd "$(dirname "$0")/.."

pattern='NOLINT|(#[[:space:]]*pragma|_Pragma[[:space:]]*\([[:space:]]*")[[:space:]]*(GCC|clang)[[:space:]]+diagnostic'
pattern+='|cppcheck-suppress|no_sanitize'
found=$({
  grep -rnE "$pattern" src tests bench || true
  # The project's own CMake files, not those generated in a build tree.
  git ls-files -z -- CMakeLists.txt '*/CMakeLists.txt' '*.cmake' | xargs -0 -r grep -nH -e '-Wno-' || true
})
if [[ -n $found ]]; then
  printf '%s\n' "$found"
  echo "silencing: fix these instead of silencing them"
  exit 1
fi
echo "silencing: nothing silenced in src/, tests/, bench/ or the CMake files"
