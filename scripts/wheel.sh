#!/usr/bin/env bash
# Builds the Python package's self-contained wheel,
# out/kelvarion-<version>-py3-none-<platform>.whl: the package, the library it
# loads, the library's stamping module and the data set library, built in BUILD_DIR (build by
# default; configured when missing).
#
#   scripts/wheel.sh [BUILD_DIR]                  prints the wheel's path, and nothing else on stdout:
#   python3 -m pip install --no-index "$(scripts/wheel.sh)"
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps.sh >&2
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target kelvarion kelvarion_datasets >/dev/null
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# The module the library loads to stamp documents lies beside it in the wheel.
modules=()
[ -f "$build/kelvarion-document.so" ] && modules+=(--module "$build/kelvarion-document.so")
# kelvarion.dataset's library too, beside it.
[ -f "$build/libkelvarion-dataset.so.0" ] && modules+=(--module "$build/libkelvarion-dataset.so.0")
"$python" python/make_wheel.py --library "$build/libkelvarion.so" "${modules[@]}" --out out
