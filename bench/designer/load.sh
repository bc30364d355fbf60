#!/usr/bin/env bash
# The seal designer under load: `kelvarion serve` on 8 cores, and wrk from a
# second process, elsewhere, as TABS tabs typing at once (each a
# connection sending the preview of a key every 150 ms, then back to back,
# which is faster than anyone types). Prints the previews answered,
# the answer times wrk measured (median, 90%, 99%) and the server's own
# time (Server-Timing) of a typed sequence on an idle server.
#
#   bench/designer/load.sh [KELVARION_COMMAND] [TABS] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command=${1:-$here/../../build/tools/kelvarion}
tabs=${2:-50}
seconds=${3:-20}
cores=$(nproc)
server_cores=0-7
client_cores=8-$((cores > 11 ? 11 : cores - 1))
((cores >= 10)) || { server_cores=0-$((cores / 2 - 1)); client_cores=$((cores / 2))-$((cores - 1)); }

work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
XDG_DATA_HOME=$work taskset -c "$server_cores" "$command" serve --port 0 >"$work/out" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q token= "$work/out" && break; sleep 0.05; done
url=$(grep -o 'http://[^ ]*' "$work/out")
export KELVARION_ORIGIN=${url%%/?token=*}
export KELVARION_TOKEN=${url##*token=}

# The server's time of each preview of a typed sequence, one at a time.
for i in $(seq 30); do
  name=$(printf '北京星河科技有限公司第一分公司' | cut -c1-$((i % 15 * 3 + 3)))
  curl -s -o /dev/null -D - -H "Origin: $KELVARION_ORIGIN" -H 'Content-Type: application/json' \
    --data "{\"seal\":{\"shape\":1,\"width\":42,\"height\":42,\"borderWidth\":1.2,\"text1CharWidth\":5.5,\"text1CharHeight\":6.5,\"text1Offset\":1,\"text1ArcAngle\":240,\"emblem\":\"star\",\"emblemSize\":14},\"preset\":{\"name\":\"company\",\"fields\":{\"name\":\"$name\",\"code\":\"1101080123456\"}}}" \
    "$KELVARION_ORIGIN/api/preview?token=$KELVARION_TOKEN" | grep -o 'dur=[0-9.]*' | cut -d= -f2
done | sort -n | awk '{v[NR]=$1} END {printf "server time of a typed sequence (one at a time): median %.2f ms over %d previews\n", v[int((NR+1)/2)], NR}'

for pause in 150 0; do
  if ((pause)); then
    echo "$tabs tabs typing at once, a key each ${pause} ms, server on cores $server_cores, wrk on $client_cores, $seconds s:"
  else
    echo "$tabs tabs sending previews back to back (the server saturated), $seconds s:"
  fi
  KELVARION_KEY_PAUSE_MS=$pause taskset -c "$client_cores" wrk -t4 -c"$tabs" -d"${seconds}s" --latency \
    -s "$here/preview.lua" "$KELVARION_ORIGIN" | grep -E '^(previews|answer time|  Non-2xx)'
done
