#!/usr/bin/env bash
# The synchronisation benchmark: spotbank-sim on loopback with 50 overlays of 10,000 POIs each,
# bench_sync downloading them all and uploading 1,000 recorded POIs, and beside it curl fetching
# the same bytes with one connection (the floor), the two in turn, ratio pair by pair: median
# [min-max]. Goal: within 2 times the floor.
# Usage: bench/bench_sync.sh [BUILD_DIR] [REPETITIONS]
set -euo pipefail
build=${1:-build}
reps=${2:-5}
sim="$build/tools/spotbank-sim/spotbank-sim"
bench="$build/bench/bench_sync"
[ -x "$sim" ] && [ -x "$bench" ] || { echo "build spotbank-sim and bench_sync first" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is needed for the floor" >&2; exit 1; }

dir=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

email=bench@example.org
code=bench-code
{
  echo "account $email $code"
  echo "country 1 Benchland"
  echo "category 1 0 Bench cameras"
  for i in $(seq 1 50); do
    echo "type $((100 + i)) 1 0 1 0 0 0 Bench Overlay $i"
    echo "overlay 1 $((100 + i)) generate 10000 11.5 48.1"
  done
} > "$dir/bench.seed"

"$sim" --seed "$dir/bench.seed" --port-file "$dir/port" > "$dir/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
[ -s "$dir/port" ] || { cat "$dir/sim.log" >&2; exit 1; }
url="http://127.0.0.1:$(cat "$dir/port")"

# The floor: the same requests and bytes with curl, one process and one connection each.
jar="$dir/cookies"
logon="$url/logon?EMailAddress=bench%40example.org&SecurityCode=$code&Version=1.0.0.0&Language=9"
curl -s -c "$jar" "$logon" -o /dev/null
: > "$dir/overlay.urls"
: > "$dir/files.urls"
for i in $(seq 1 50); do
  q="$url/overlay?CountryID=1&TypeID=$((100 + i))"
  path=$(curl -s -b "$jar" "$q" | tr '\r' '\n' | sed -n 2p)
  printf 'url = "%s"\noutput = "/dev/null"\n' "$q" >> "$dir/overlay.urls"
  printf 'url = "%s/%s"\noutput = "/dev/null"\n' "$url" "${path#/}" >> "$dir/files.urls"
done
: > "$dir/upload.urls"
for b in $(seq 0 199); do
  q="$url/upload?Number=5&CountryID=1"
  for j in 0 1 2 3 4; do
    q="$q&STA$j=1&TID$j=101&LON$j=$((1150000 + b * 5 + j))&LAT$j=4810000"
  done
  printf 'url = "%s"\noutput = "/dev/null"\n' "$q" >> "$dir/upload.urls"
done

seconds() { date +%s.%N; }
curl_sync() {
  curl -s -b "$jar" -c "$jar" "$logon" -o /dev/null -K "$dir/overlay.urls" -K "$dir/files.urls" \
    "$url/logoff" -o /dev/null
}
curl_upload() {
  curl -s -b "$jar" -c "$jar" "$logon" -o /dev/null -K "$dir/upload.urls" "$url/logoff" -o /dev/null
}
took() {  # COMMAND...: its wall time in seconds
  local t0
  t0=$(seconds)
  "$@"
  echo "$(seconds) - $t0" | bc
}
median() {  # JSON NAME: real time of the benchmark's run, in seconds
  python3 - "$1" "$2" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b["name"].startswith(sys.argv[2]) and b.get("run_type") == "iteration":
        unit = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1}[b["time_unit"]]
        print(b["real_time"] * unit)
        break
PY
}

# Ours and curl in turn, one repetition each, so that a busy spell falls on both alike.
: >"$dir/sync.pairs"
: >"$dir/upload.pairs"
for i in $(seq "$reps"); do
  SPOTBANK_URL=$url SPOTBANK_EMAIL=$email SPOTBANK_CODE=$code \
    "$bench" --benchmark_repetitions=1 --benchmark_out="$dir/bench$i.json" \
    --benchmark_out_format=json >"$dir/bench$i.out"
  echo "$(median "$dir/bench$i.json" BM_SynchronizeAllOverlays) $(took curl_sync)" >>"$dir/sync.pairs"
  echo "$(median "$dir/bench$i.json" BM_UploadRecordedPois) $(took curl_upload)" >>"$dir/upload.pairs"
done
here=$(dirname "$0")
printf 'synchronise 50 x 10,000 POIs:  '
python3 "$here/paired.py" pairs <"$dir/sync.pairs"
printf 'upload 1,000 recorded POIs:  '
python3 "$here/paired.py" pairs <"$dir/upload.pairs"
echo "goal: a ratio of at most 2"
