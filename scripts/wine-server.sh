#!/usr/bin/env bash
# Starts or stops a Wine server for the prefix in WINEPREFIX (or the first
# argument after the command):
#
#   scripts/wine-server.sh start [PREFIX]   # before a run of many programs
#   scripts/wine-server.sh stop [PREFIX]    # after it: ends every process of the prefix
#
# Without it every Wine program starts the server and the prefix's services
# again, and they keep the caller's output open for seconds after the
# program ends, which ctest waits for: about 2.6 s per test instead of 0.05 s.
# Started here, they hold no output of the caller.
set -euo pipefail
command=${1:?start or stop}
if [ -n "${2:-}" ]; then WINEPREFIX=$2; fi
: "${WINEPREFIX:?set WINEPREFIX or pass the prefix}"
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
case $command in
  start)
    # Persistent until stopped; the services come up with the first program.
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ;;
  *) echo "wine-server.sh: start or stop" >&2; exit 2 ;;
esac
