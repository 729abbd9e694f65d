#!/usr/bin/env bash
# Builds Orvane and runs the whole test suite.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-sanitize/
#   scripts/test.sh --tsan       ThreadSanitizer build in build-tsan/; runs the
#                                tests marked TSAN (label "tsan") unless told otherwise
# Extra arguments after the options are passed to ctest (for example -R Link).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/ensure-deps.sh
orvane_ensure_deps

build_dir="build"
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON)
runner=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build_dir="build-sanitize"
  # Benchmarks and screenshot tools are not run here: not built either.
  cmake_args+=(-DORVANE_SANITIZE=ON -DORVANE_BUILD_TOOLS=OFF)
elif [ "${1:-}" = "--tsan" ]; then
  shift
  build_dir="build-tsan"
  cmake_args+=(-DORVANE_TSAN=ON -DORVANE_BUILD_TOOLS=OFF)
  # ThreadSanitizer needs its fixed memory layout, which the address
  # randomisation of some kernels breaks ("unexpected memory mapping" with
  # vm.mmap_rnd_bits above 28); without randomisation it always fits.
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    runner=(setarch "$(uname -m)" -R)
  else
    echo "setarch -R is not allowed here; if ThreadSanitizer fails to start, run: sysctl vm.mmap_rnd_bits=28" >&2
  fi
  if [ $# -eq 0 ]; then
    set -- -L tsan
  fi
fi

cmake -S . -B "$build_dir" "${cmake_args[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"
# GUI tests need a display; xvfb-run gives every run its own.
xvfb-run -a "${runner[@]}" ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "$@"
