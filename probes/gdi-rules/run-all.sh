#!/usr/bin/env bash
# Builds and runs the whole GDI comparison: the probe drawn by GDI under Wine,
# by the Linux stand-in and by the FreeType model, and the two comparisons.
#   probes/gdi-rules/run-all.sh
# Output: build-windows/gdi-wine (Wine's canvases, metrics.txt, sweep.txt),
# build/gdi-standin, build/gdi-model, build/cmp-standin.txt, build/cmp-model.txt
# and PNGs of every differing case in build/gdi-diff and build/gdi-mdiff.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
scripts/install-deps.sh
scripts/install-windows-deps.sh
prefix=$(scripts/wine-prefix.sh build-windows/wine)
export WINEPREFIX=$prefix WINEDEBUG=-all
scripts/wine-server.sh start "$prefix"
trap 'scripts/wine-server.sh stop "$prefix"' EXIT

cmake -S probes/gdi-rules/windows -B build-windows/gdi-probe \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-i686.cmake" >/dev/null
cmake --build build-windows/gdi-probe -j"$(nproc)"
rm -rf build-windows/gdi-wine
wine build-windows/gdi-probe/gdi_probe.exe build-windows/gdi-wine
wine build-windows/gdi-probe/gdi_probe.exe --sweep build-windows/sweep.txt

cmake -S probes/gdi-rules/linux -B build/gdi-probe >/dev/null
cmake --build build/gdi-probe -j"$(nproc)"
rm -rf build/gdi-standin build/gdi-diff
build/gdi-probe/standin_probe build/gdi-standin
build/gdi-probe/compare_canvases build-windows/gdi-wine build/gdi-standin build/gdi-diff >build/cmp-standin.txt
probes/gdi-rules/run-model.sh >build/cmp-model.txt
echo "== stand-in against GDI (build/cmp-standin.txt)"
sed -n '/^group/,$p' build/cmp-standin.txt
echo "== model against GDI (build/cmp-model.txt)"
sed -n '/^group/,$p' build/cmp-model.txt
