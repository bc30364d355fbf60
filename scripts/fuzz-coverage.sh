#!/usr/bin/env bash
# Line coverage of the library's and the command's sources reached by each
# fuzz target's corpus: the committed seeds and, when scripts/fuzz.sh ran,
# its working corpus. Builds the targets with clang's source-based coverage
# in build-fuzz-coverage/ and prints, per target, the lines covered in the
# folders it is about.
#
#     scripts/fuzz-coverage.sh              # every target
#     scripts/fuzz-coverage.sh store        # one
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz-coverage -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARION_FUZZ=ON \
  -DKELVARION_TESTS=OFF -DKELVARION_BENCH=OFF -DKELVARION_TOOL=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build build-fuzz-coverage -j"$jobs" >/dev/null

# The sources each target is about.
declare -A about=(
  [template_base64]="src/exchange/load_from_base64.cpp src/exchange/template_to_base64.cpp src/exchange/base64_codec.cpp src/parameters"
  [store]="src/store"
  [api_seal]="src/api/seal_description.cpp src/api/render.cpp src/api/render_exports.cpp src/api/image.cpp src/api/context_exports.cpp src/api/utf8.cpp src/document"
  [make_seal]="src/seal src/ink src/drawing/standin/raster src/drawing/standin/text src/parameters"
  [handwriting]="src/handwriting src/ink/canvas_pair.cpp src/ink/reduce_canvas.cpp src/ink/pen_and_font.cpp src/drawing/standin/raster/hairline.cpp src/drawing/standin/raster/capsule.cpp src/drawing/standin/raster/lines.cpp"
  [host_bitmap]="src/drawing/standin/host_functions.cpp src/seal/emblem.cpp"
  [image_export]="src/exchange/bmp_layout.cpp src/exchange/save_image_to_bmp.cpp src/exchange/get_image_base64.cpp"
  [seal_json]="tools/kelvarion/descriptions/seal_description.cpp tools/kelvarion/descriptions/colour.cpp tools/kelvarion/cli/utf8_text.cpp"
  [stroke_list]="tools/kelvarion/commands/sign.cpp"
  [document_stamp]="src/document/stamping src/document/pdf src/document/raster src/document/placement.cpp"
)

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in build-fuzz-coverage/tests/fuzz/*_fuzzer; do targets+=("$(basename "${f%_fuzzer}")"); done
fi
for t in "${targets[@]}"; do
  work=build-fuzz-coverage/profiles/$t
  rm -rf "$work" && mkdir -p "$work"
  corpora=(tests/fuzz/corpus/$t)
  [ -d build-fuzz/fuzz/campaign/$t ] && corpora+=(build-fuzz/fuzz/campaign/$t)
  LLVM_PROFILE_FILE="$work/%p.profraw" ASAN_OPTIONS=detect_leaks=0 \
    build-fuzz-coverage/tests/fuzz/${t}_fuzzer $(cat build-fuzz-coverage/fuzz/$t.options) -runs=0 "${corpora[@]}" \
    >"$work/replay.log" 2>&1
  llvm-profdata-14 merge -sparse "$work"/*.profraw -o "$work/merged.profdata"
  paths=()
  for p in ${about[$t]:-src}; do paths+=("$PWD/$p"); done
  echo "== $t ($(grep -c . <(ls "${corpora[@]}" 2>/dev/null)) inputs)"
  llvm-cov-14 report build-fuzz-coverage/tests/fuzz/${t}_fuzzer -instr-profile="$work/merged.profdata" "${paths[@]}" |
    awk 'NR == 1 || /^TOTAL/'
done
