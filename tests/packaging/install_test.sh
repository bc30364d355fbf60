#!/usr/bin/env bash
# The installed library as hosts find it: installs the build tree into a
# scratch prefix, builds a host with pkg-config and one with find_package,
# runs both, and checks the pkg-config file of a Debian multiarch layout
# (/usr with lib/x86_64-linux-gnu), which is only configured, not built,
# installed under a prefix and staged for a package (DESTDIR).
#
#   tests/packaging/install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

prefix=$scratch/usr
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name kelvarion.pc -printf '%h')")

# pkg-config, with the directories as they are: no path from the .pc's own place.
export PKG_CONFIG_PATH=$libdir/pkgconfig
expect() {  # expect WHAT GOT WANTED
  [ "$2" = "$3" ] || { echo "$1 is '$2', not '$3'"; exit 1; }
}
expect "pkg-config --cflags" "$(pkg-config --cflags kelvarion | xargs)" "-I$prefix/include"
expect "pkg-config --libs" "$(pkg-config --libs kelvarion | xargs)" "-L$libdir -lkelvarion"
cc -o "$scratch/pc-consumer" "$source_dir/tests/packaging/consumer/consumer.c" \
  $(pkg-config --cflags --libs kelvarion)
LD_LIBRARY_PATH=$libdir "$scratch/pc-consumer"

# find_package
cmake -S "$source_dir/tests/packaging/consumer" -B "$scratch/cmake-consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake-consumer" >/dev/null
LD_LIBRARY_PATH=$libdir "$scratch/cmake-consumer/consumer"

# The command's manual and its bash completion, when the command is built.
if [ -x "$prefix/bin/kelvarion" ]; then
  [ -f "$prefix/share/man/man1/kelvarion.1" ] || { echo "no manual page"; exit 1; }
  completion=$prefix/share/bash-completion/completions/kelvarion
  bash -n "$completion" || { echo "the completion script does not parse"; exit 1; }
  if command -v groff >/dev/null; then
    groff -k -man -Tutf8 -ww -z "$prefix/share/man/man1/kelvarion.1" 2>&1 | grep . && { echo "the manual page has errors"; exit 1; }
  fi
  # The installed library finds its stamping module in <libdir>/kelvarion.
  [ -f "$libdir/kelvarion/kelvarion-document.so" ] || { echo "no stamping module in $libdir/kelvarion"; exit 1; }
  (cd "$scratch" && "$prefix/bin/kelvarion" render --preset company --sample -o seal.pdf &&
    "$prefix/bin/kelvarion" stamp seal.pdf --preset company --sample --x 21 --y 21 --opacity 0.5 -o stamped.pdf) ||
    { echo "the installed command cannot stamp a PDF"; exit 1; }
fi

# A multiarch layout: the .pc lies three levels below the prefix, and is
# written for the prefix it is installed under.
cmake -S "$source_dir" -B "$scratch/multiarch" -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu -DKELVARION_TESTS=OFF -DKELVARION_BENCH=OFF \
  -DKELVARION_TOOL=OFF >/dev/null
root=$scratch/root
cmake --install "$scratch/multiarch" --prefix "$root/usr" --component pkgconfig >/dev/null
export PKG_CONFIG_PATH=$root/usr/lib/x86_64-linux-gnu/pkgconfig
expect includedir "$(pkg-config --variable=includedir kelvarion)" "$root/usr/include"
expect libdir "$(pkg-config --variable=libdir kelvarion)" "$root/usr/lib/x86_64-linux-gnu"
expect "pkg-config --cflags" "$(pkg-config --cflags kelvarion | xargs)" "-I$root/usr/include"

# Staged for a package: the files under DESTDIR, the directories the
# package's own.
DESTDIR=$scratch/stage cmake --install "$scratch/multiarch" --component pkgconfig >/dev/null
export PKG_CONFIG_PATH=$scratch/stage/usr/lib/x86_64-linux-gnu/pkgconfig
expect "staged includedir" "$(pkg-config --variable=includedir kelvarion)" /usr/include
expect "staged libdir" "$(pkg-config --variable=libdir kelvarion)" /usr/lib/x86_64-linux-gnu
echo "installed library found by pkg-config and find_package"
