#!/usr/bin/env bash
# Builds the library twice (normal, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite on each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 300 -j"$jobs" -LE differential)

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKELVARION_SANITIZE=ON -DKELVARION_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --timeout 300 -j"$jobs")

# The differential test: this build's seals against the Windows build's under
# Wine (tests/differential/). Without Wine or the cross compiler it skips,
# saying why.
if scripts/install-windows-deps.sh && command -v wine >/dev/null; then
  WINEPREFIX=$(scripts/wine-prefix.sh build-windows/wine) cmake -S . -B build-windows \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-w64-i686.cmake" \
    -DKELVARION_TESTS=OFF -DKELVARION_TOOL=OFF -DKELVARION_BENCH=OFF >/dev/null
  cmake --build build-windows -j"$jobs" --target render_seals
fi
(cd build && ctest --output-on-failure --timeout 900 -L differential)
