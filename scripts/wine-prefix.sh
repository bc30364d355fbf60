#!/usr/bin/env bash
# Makes a private 32-bit Wine prefix for running the Windows build's programs,
# without dialogs, downloads or an X server, and prints its path:
#
#   export WINEPREFIX=$(scripts/wine-prefix.sh build-windows/wine)
#
# (default: build-windows/wine under the repository). The seal fonts are the
# ones the Linux build uses: Wine's GDI finds the installed fonts through
# fontconfig, and the face names hosts pass are substituted to them, as the
# Linux build aliases them (a Song face: AR PL UMing CN; Hei: Noto Sans CJK
# SC; Kai: AR PL UKai CN; FangSong, none being installed: the Song face).
# A font asked for with GB2312_CHARSET whose face lacks that character set,
# or whose name no font has, is drawn by GDI with the system's default
# Chinese face: SimSun on Chinese Windows. Wine takes the first family, by
# name, that has the set (AR PL UKai CN here), so the prefix names a
# replacement family that sorts before every other ("0 Song") for the Song
# face: such fonts are then drawn with it, as on Chinese Windows and in the
# Linux build.
# A prefix this script made for the same settings is reused as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$root/build-windows/wine}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries or file associations.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

song="AR PL UMing CN"
hei="Noto Sans CJK SC"
kai="AR PL UKai CN"
fangsong=$song

# Windows Registry Editor 5 files are UTF-16LE, which the Chinese names need.
registry() {
  cat <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"0 Song"="$song"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
REG
  local name
  for name in 宋体 SimSun 新宋体 NSimSun; do echo "\"$name\"=\"$song\""; done
  for name in 黑体 SimHei 微软雅黑 "Microsoft YaHei"; do echo "\"$name\"=\"$hei\""; done
  for name in 楷体 KaiTi 楷体_GB2312 KaiTi_GB2312; do echo "\"$name\"=\"$kai\""; done
  for name in 仿宋 FangSong 仿宋_GB2312 FangSong_GB2312; do echo "\"$name\"=\"$fangsong\""; done
}

stamp=$prefix/.kelvarion-prefix
want=$( (registry; echo "$WINEDLLOVERRIDES $WINEARCH") | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$prefix/system.reg" ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/system.reg" ] && [ ! -f "$stamp" ]; then
  echo "wine-prefix.sh: $prefix is a Wine prefix this script did not make; not touching it" >&2
  exit 1
fi
# A prefix of an older set-up of ours (or one whose making was cut short)
# is made again from nothing, with no server of its own still running; the
# stamp says it is ours from the start.
wineserver -k >/dev/null 2>&1 || true
rm -rf "${prefix:?}"/* "$stamp"
echo "making" >"$stamp"

wineboot -i >/dev/null 2>&1
reg=$prefix/kelvarion.reg
{ printf '\xff\xfe'; registry | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } >"$reg"
wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
rm -f "$reg"
wineserver -w
echo "$want" >"$stamp"
echo "$prefix"
