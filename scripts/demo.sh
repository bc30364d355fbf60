#!/usr/bin/env bash
# Builds the kelvarion command and the example program (only those: not the
# tests or the benchmarks) and renders the example seals into out/: every
# preset of the command as PNG, and the example program's seals and
# signature as BMP files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvarion_cli example_seals
mkdir -p out
for preset in company contract finance invoice foreign-invested personal-name one-line; do
  build/tools/kelvarion render --preset "$preset" --sample -o "out/$preset.png"
  echo "out/$preset.png"
done
build/examples/example_seals out
