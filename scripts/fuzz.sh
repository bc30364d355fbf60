#!/usr/bin/env bash
# Fuzzes for longer than the test command does: every target (or the ones
# named) for SECONDS seconds each, JOBS at a time, niced, into a working
# corpus under build-fuzz/fuzz/campaign/ that starts from the committed
# seeds. Crashes land in build-fuzz/fuzz/artifacts/; a log per target, with
# its final runs and coverage, in build-fuzz/fuzz/campaign/TARGET.log.
#
#     scripts/fuzz.sh 1800                 # 30 minutes per target
#     JOBS=1 scripts/fuzz.sh 600 store     # one target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
jobs=${JOBS:-2}

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARION_FUZZ=ON \
  -DKELVARION_TESTS=OFF -DKELVARION_BENCH=OFF -DKELVARION_TOOL=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in build-fuzz/tests/fuzz/*_fuzzer; do targets+=("$(basename "${f%_fuzzer}")"); done
fi
mkdir -p build-fuzz/fuzz/campaign
for t in "${targets[@]}"; do echo "$t"; done | xargs -P "$jobs" -I{} bash -c '
  t={}
  work=build-fuzz/fuzz/campaign/$t
  mkdir -p "$work"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=tests/lsan.supp \
    nice -n 10 build-fuzz/tests/fuzz/${t}_fuzzer $(cat build-fuzz/fuzz/$t.options) \
    -artifact_prefix=build-fuzz/fuzz/artifacts/$t- -max_total_time='"$seconds"' -print_final_stats=1 \
    "$work" tests/fuzz/corpus/$t >build-fuzz/fuzz/campaign/$t.log 2>&1
  status=$?
  echo "$t: exit $status, $(grep -E "^#[0-9]+.*(DONE|cov:)" build-fuzz/fuzz/campaign/$t.log | tail -1)"
'
