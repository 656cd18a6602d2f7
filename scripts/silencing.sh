#!/usr/bin/env bash
# Fails when a warning or a finding is silenced in the code instead of fixed:
# a NOLINT, a diagnostic pragma, an inline cppcheck suppression or a
# no_sanitize attribute under src/, tests/ or bench/, or a -Wno- option in a
# CMake file. What is meant to stay goes in the checks' own configuration,
# with why: .clang-tidy, scripts/cppcheck.supp.
set -euo pipefail
cd "$(dirname "$0")/.."

pattern='NOLINT|#[[:space:]]*pragma[[:space:]]+(GCC|clang)[[:space:]]+diagnostic|cppcheck-suppress|no_sanitize'
found=$({
  grep -rnE "$pattern" src tests bench || true
  find . \( -name .git -o -name build -o -name 'build-*' \) -prune -o \
    \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 | xargs -0 grep -nH -e '-Wno-' || true
})
if [[ -n $found ]]; then
  printf '%s\n' "$found"
  echo "silencing: fix these instead of silencing them"
  exit 1
fi
echo "silencing: nothing silenced in src/, tests/, bench/ or the CMake files"
