#!/usr/bin/env bash
# Builds the library three times (normal; with AddressSanitizer and
# UndefinedBehaviorSanitizer; with ThreadSanitizer) and runs the whole test
# suite on each, then the Python package's tests on its wheel, installed in
# a fresh virtual environment;
# then builds Kelvarion.dll, runs the Windows build's suite under Wine and
# compares the two builds' seals pixel by pixel; last, builds the fuzz
# targets with clang, replays each one's corpus and fuzzes each for
# KELVARION_FUZZ_SECONDS (60 by default), as many at a time as there are
# processors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 300 -j"$jobs" -LE differential)

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKELVARION_SANITIZE=ON -DKELVARION_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
# The kill test kills 1000 times in the normal build; 200 are enough to
# give the sanitizers every operation.
# The leak check leaves out what fontconfig itself loses loading the
# system's configuration (the stamping module's PDF renderer loads one too).
(cd build-sanitize && KELVARION_KILLS=200 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp:print_suppressions=0" ctest --output-on-failure --timeout 300 -j"$jobs")

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARION_THREAD_SANITIZE=ON -DKELVARION_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
(cd build-tsan && KELVARION_KILLS=200 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --timeout 300 -j"$jobs")

# The Python package as its users get it: the wheel (the package and the
# library) installed into a fresh virtual environment of Debian's
# interpreter, whose pytest, NumPy, Pillow and mypy it sees, runs the tests
# with no variable pointing at the library.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
wheel=$(scripts/wheel.sh build)
venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-index --no-deps --disable-pip-version-check "$wheel"
tests=$PWD/python/tests
(cd "$venv" && env -u KELVARION_LIBRARY KELVARION_TEST_INSTALLED=1 "$venv/bin/python" -m pytest -q -p no:cacheprovider "$tests")

# The Windows build, cross-compiled with MinGW-w64; its tests run under Wine
# in a prefix of their own.
scripts/install-windows-deps.sh
prefix=$(scripts/wine-prefix.sh build-windows/wine)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARION_BENCH=OFF -DKELVARION_TOOL=OFF \
  -DKELVARION_WINEPREFIX="$prefix" >/dev/null
cmake --build build-windows -j"$jobs"
# Test discovery may leave a Wine server behind; the run starts its own.
scripts/wine-server.sh stop "$prefix"
(cd build-windows && ctest --output-on-failure --timeout 300 -j"$jobs")

# The differential test: this build's seals against the Windows build's
# (just built, with its render_seals) under Wine; tests/differential/.
(cd build && ctest --output-on-failure --timeout 900 -L differential)

fuzz_seconds=${KELVARION_FUZZ_SECONDS:-60}
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARION_FUZZ=ON \
  -DKELVARION_FUZZ_SECONDS="$fuzz_seconds" -DKELVARION_TESTS=OFF -DKELVARION_BENCH=OFF -DKELVARION_TOOL=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure --timeout $((fuzz_seconds + 300)) -j"$jobs")
