#!/usr/bin/env bash
# The differential test: draws the seal table with the Windows build under
# Wine and with this build, times the company seal on both, and compares
# the images (compare_seals decides and prints the figures).
#
#   run_differential.sh SOURCE_DIR RENDER_SEALS COMPARE_SEALS WINDOWS_BUILD OUTDIR
#
# Exits 77 (skipped) with a message when Wine or the Windows program is
# missing. OUTDIR gets gdi/, linux/ (PGM ink images) and diff/ (PPM of every
# seal that disagrees).
set -euo pipefail
source=$1 renderer=$2 compare=$3 windows=$4 out=$5
exe=$windows/tests/differential/render_seals.exe
if ! command -v wine >/dev/null 2>&1; then
  echo "skipped: Wine is not installed (scripts/install-windows-deps.sh installs it)"
  exit 77
fi
if [ ! -f "$exe" ]; then
  echo "skipped: no Windows program at $exe; build it with"
  echo "  cmake -S $source -B $windows -DCMAKE_TOOLCHAIN_FILE=$source/cmake/toolchain-mingw-w64-i686.cmake" \
       "-DKELVARION_TESTS=OFF -DKELVARION_TOOL=OFF -DKELVARION_BENCH=OFF"
  echo "  cmake --build $windows --target render_seals"
  exit 77
fi

WINEPREFIX=$("$source/scripts/wine-prefix.sh" "$windows/wine")
export WINEPREFIX WINEDEBUG=-all
# One server for the run; one that is already running (another run's) is
# used as it is and left running.
if "$source/scripts/wine-server.sh" start; then
  trap '"$source/scripts/wine-server.sh" stop' EXIT
fi

rm -rf "$out"
mkdir -p "$out/gdi" "$out/linux" "$out/diff"
(cd "$(dirname "$exe")" && wine ./render_seals.exe "$(winepath -w "$out/gdi")")
"$renderer" "$out/linux"
echo "Windows build under Wine: $(cd "$(dirname "$exe")" && wine ./render_seals.exe --time 21)"
echo "Linux build:              $("$renderer" --time 201)"
"$compare" "$out/gdi" "$out/linux" "$out/diff"
