#!/usr/bin/env bash
# Builds Kelvarion.dll, the library for 32-bit Windows hosts, in Release
# with the MinGW-w64 toolchain, and puts what a host needs in out/windows/:
# the DLL, its import library (Kelvarion.dll.a), the module-definition file
# that names the exports, and the header.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-windows-deps.sh

cmake -S . -B build-windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKELVARION_TESTS=OFF -DKELVARION_BENCH=OFF -DKELVARION_TOOL=OFF >/dev/null
cmake --build build-windows-release -j"$(nproc)" --target kelvarion

mkdir -p out/windows
cp build-windows-release/Kelvarion.dll build-windows-release/Kelvarion.dll.a \
  src/library/Kelvarion.def include/kelvarion.h out/windows/
# Without the symbol table (the exports stay): less than half the size.
i686-w64-mingw32-strip --strip-unneeded out/windows/Kelvarion.dll
echo "out/windows: $(cd out/windows && echo *)"
