#!/usr/bin/env bash
# Configures build/ (Release unless told otherwise) when it has no build
# system yet or when CMake options are given, then builds what changed. One
# line of output; the full log is build/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build
log=build/build.log
: >"$log"
# The Makefile, not the cache: a configure that failed half-way leaves a
# cache behind but no Makefile, and the next run must configure again.
if [[ ! -f build/Makefile || $# -gt 0 ]]; then
  cmake -S . -B build "$@" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
cmake --build build --parallel "$(nproc)" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
echo "build: build/gridwalk ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/CMakeCache.txt))"
