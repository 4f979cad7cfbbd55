#!/usr/bin/env bash
# The floor for the synchronisation benchmarks: curl against spotbank-sim with bench.seed on
# loopback, one connection, fetching the 50 overlays of 10,000 POIs (log-on, 50 overlay
# requests, 50 files) and uploading 1,000 recorded POIs in batches of five.
# Usage: curl_floor.sh PATH/TO/spotbank-sim [ROUNDS]
set -euo pipefail
sim=$1
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --seed "$here/bench.seed" --port-file "$work/port" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do [ -s "$work/port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"

logon="$base/logon?EMailAddress=bench%40example.org&SecurityCode=0000&Version=1&Language=0"
download=("$logon")
for t in $(seq 1001 1050); do
  download+=("$base/overlay?CountryID=1&TypeID=$t" "$base/Files/1/$t.ov2")
done
upload=("$logon")
for b in $(seq 0 199); do
  q="Number=5&CountryID=1"
  for j in 0 1 2 3 4; do
    q+="&STA$j=1&TID$j=1001&LON$j=$((500000 + b * 5 + j))&LAT$j=5000000"
  done
  upload+=("$base/upload?$q")
done

seconds() { date +%s.%N; }
best() { sort -n | head -1; }
for what in download upload; do
  declare -n urls=$what
  for _ in $(seq 1 "$rounds"); do
    start=$(seconds)
    curl -s -c "$work/cookies" -b "$work/cookies" "${urls[@]}" >/dev/null
    end=$(seconds)
    echo "$end - $start" | bc
  done | best | awk -v w="$what" '{ printf "%s: best of rounds %.3f s\n", w, $1 }'
done
bytes=$(curl -s "$base/Files/1/1001.ov2" | wc -c)
echo "overlay file: $bytes bytes each, 50 files"
