#!/usr/bin/env bash
# Builds Orvane and runs the whole test suite.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-sanitize/
# Extra arguments after the options are passed to ctest (for example -R Link).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/ensure-deps.sh
orvane_ensure_deps

build_dir="build"
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build_dir="build-sanitize"
  cmake_args+=(-DORVANE_SANITIZE=ON)
fi

cmake -S . -B "$build_dir" "${cmake_args[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"
# GUI tests need a display; xvfb-run gives every run its own.
xvfb-run -a ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "$@"
