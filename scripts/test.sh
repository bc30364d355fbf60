#!/usr/bin/env bash
# Builds the library twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite on each; then
# builds the fuzz targets with clang, replays each one's corpus and fuzzes
# each for KELVARION_FUZZ_SECONDS (60 by default), as many at a time as
# there are processors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 300 -j"$jobs")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKELVARION_SANITIZE=ON -DKELVARION_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --timeout 300 -j"$jobs")

fuzz_seconds=${KELVARION_FUZZ_SECONDS:-60}
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARION_FUZZ=ON \
  -DKELVARION_FUZZ_SECONDS="$fuzz_seconds" -DKELVARION_TESTS=OFF -DKELVARION_BENCH=OFF -DKELVARION_TOOL=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure --timeout $((fuzz_seconds + 300)) -j"$jobs")
