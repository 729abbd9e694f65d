#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UBSan,
# in build-fuzz/) and runs each in turn, one at a time, for a given time.
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
# Targets are the names of fuzz/targets/*.cpp (default: all of them). Each
# starts from its committed corpus (fuzz/corpus/<target>/); inputs that reach
# new code are kept in build-fuzz/corpus/<target>/, and an input that breaks
# something in build-fuzz/findings/<target>/. The output of each run is in
# build-fuzz/logs/<target>.log; the last lines say how many inputs ran.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/ensure-deps.sh
ORVANE_PACKAGES+=(clang libclang-rt-dev)
orvane_ensure_deps

seconds="${1:-60}"
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/targets/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

build_dir="build-fuzz"
CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF
programs=()
for target in "${targets[@]}"; do
  programs+=("fuzz_$target")
done
cmake --build "$build_dir" --parallel "$(nproc)" --target "${programs[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/cmake/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  findings="$build_dir/findings/$target"
  log="$build_dir/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1 -artifact_prefix="$findings/")
  echo "== $target: $seconds s"
  if "$build_dir/fuzz/fuzz_$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" | tail -2 || true
  else
    echo "   FAILED: see $log; the input is in $findings/"
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]}"
  exit 1
fi
