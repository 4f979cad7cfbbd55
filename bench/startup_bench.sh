#!/usr/bin/env bash
# Start-up to the main menu with 1,000,000 POIs in the map folder of the last used map.
# Usage: bench/startup_bench.sh [BUILD_DIR] [RUNS] [POIS]
# Prints, per run, the wall time from launch to the main menu and the program's own step times
# (from --trace), then the median. Runs on a private Xvfb when there is one, else offscreen.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
pois=${3:-1000000}
program="$build/tools/kerbsentry/kerbsentry"
reg="$build/tools/reg/kerbsentry-reg"
[ -x "$program" ] && [ -x "$reg" ] || { echo "build kerbsentry and kerbsentry-reg first" >&2; exit 2; }

source "$(dirname "$0")/../scripts/lib/device.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  ks_stop_pids
  rm -rf "$work"
}
trap cleanup EXIT
root="$work/device"
mkdir -p "$root/Maps/Bench"

# Four overlays sharing the POIs: simple records (type 2) spread over central Europe.
python3 - "$root/Maps/Bench" "$pois" <<'PY'
import struct, sys, random
folder, total = sys.argv[1], int(sys.argv[2])
random.seed(7)
names = ["Speed cameras", "Red light cameras", "Section cameras", "Mobile cameras"]
per = [total // 4 + (1 if i < total % 4 else 0) for i in range(4)]
for name, count in zip(names, per):
    with open(f"{folder}/{name}.ov2", "wb") as f:
        label = b"cam\0"
        size = 13 + len(label)
        chunk = bytearray()
        for _ in range(count):
            lon = random.randint(500000, 1500000)
            lat = random.randint(4500000, 5500000)
            chunk += struct.pack("<Biii", 2, size, lon, lat) + label
            if len(chunk) > 1 << 20:
                f.write(chunk); chunk = bytearray()
        f.write(chunk)
PY

printf '%s\r\n' "Windows Registry Editor Version 5.00" "" \
  '[HKEY_CURRENT_USER\Software\Kerbsentry Software\Kerbsentry]' \
  '"DisclaimerRead"=dword:00000001' "" \
  '[HKEY_CURRENT_USER\Software\Kerbsentry Software\Kerbsentry\LastUsedMap]' \
  '"Name"="Bench"' '"Path"="\\Maps\\Bench\\"' > "$work/settings.reg"
"$reg" --device-root "$root" import "$work/settings.reg"

env_display=()
if command -v Xvfb >/dev/null && ks_start_xvfb $((300 + $$ % 400)) /dev/null; then
  env_display=(env "DISPLAY=$DISPLAY")
  echo "display $DISPLAY (Xvfb)"
else
  env_display=(env QT_QPA_PLATFORM=offscreen)
  echo "offscreen platform"
fi

echo "POIs in the map folder: $pois"
times=()
for run in $(seq "$runs"); do
  log="$work/run$run.log"
  start=$(date +%s%N)
  "${env_display[@]}" "$program" --device-root "$root" --trace >"$log" 2>&1 &
  pid=$!
  until grep -q '"event":"main menu"' "$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "kerbsentry ended early:"; cat "$log"; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  ms=$(( (end - start) / 1000000 ))
  times+=("$ms")
  loaded=$(grep -o '"pois":[0-9]*' "$log" | head -1 | cut -d: -f2)
  steps=$(grep -o '"t":[0-9]*,"event":"startup","step":"[a-z ]*"' "$log" |
          sed -E 's/"t":([0-9]+),"event":"startup","step":"([a-z ]+)"/\2=\1/' | tr '\n' ' ')
  echo "run $run: ${ms} ms to the main menu, ${loaded} POIs loaded; trace ms: $steps"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median: ${median} ms"
