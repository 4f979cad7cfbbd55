#!/usr/bin/env bash
# Start-up to the main menu with 1,000,000 POIs (or POIS) in the map folder of the last used map.
# Usage: bench/startup_bench.sh [BUILD_DIR] [RUNS] [POIS] [BEFORE_BUILD_DIR]
# Prints, per run, the wall time from launch to the main menu, the resident memory then and the
# program's own step times (from --trace), then the median. With BEFORE_BUILD_DIR (another build,
# e.g. of the commit before a change) each run starts that build and then this one on the same
# device, so that a busy spell of the machine falls on both alike, and the pairs are summed up
# as bench/paired.py does: "paired: ours M [min-max] s  peer M [min-max] s  ratio M [min-max]".
# The load average is printed at the start and the end; other work on the machine skews times.
# Runs on a private Xvfb when there is one, else offscreen.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
pois=${3:-1000000}
before=${4:+$(cd "$4" && pwd)}
for b in "$build" ${before:+"$before"}; do
  [ -x "$b/tools/kerbsentry/kerbsentry" ] && [ -x "$b/tools/reg/kerbsentry-reg" ] ||
    { echo "build kerbsentry and kerbsentry-reg in $b first" >&2; exit 2; }
done
reg="$build/tools/reg/kerbsentry-reg"
here=$(dirname "$0")

source "$here/../scripts/lib/device.sh"
ks_scratch
root="$work/device"
mkdir -p "$root/Maps/Bench"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"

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

# One start of BUILD's program to its main menu; sets ms, rss_kb and prints one line.
start_once() {  # LABEL BUILD RUN
  local log="$work/$1-run$3.log" start end pid loaded steps
  start=$(date +%s%N)
  "${env_display[@]}" "$2/tools/kerbsentry/kerbsentry" --device-root "$root" --trace >"$log" 2>&1 &
  pid=$!
  until grep -q '"event":"main menu"' "$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "kerbsentry ended early:"; cat "$log"; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  rss_kb=$(awk '/^VmRSS:/{ print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  ms=$(( (end - start) / 1000000 ))
  loaded=$(grep -o '"pois":[0-9]*' "$log" | head -1 | cut -d: -f2)
  steps=$(grep -o '"t":[0-9]*,"event":"startup","step":"[a-z ]*"' "$log" |
          sed -E 's/"t":([0-9]+),"event":"startup","step":"([a-z ]+)"/\2=\1/' | tr '\n' ' ')
  echo "${1:+$1 }run $3: ${ms} ms to the main menu, RSS $((rss_kb / 1024)) MiB ($rss_kb kB), ${loaded} POIs loaded; trace ms: $steps"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "POIs in the map folder: $pois"
times=()
memory=()
pairs=()
for run in $(seq "$runs"); do
  if [ -n "$before" ]; then
    start_once before "$before" "$run"
    before_ms=$ms
  fi
  start_once "" "$build" "$run"
  times+=("$ms")
  memory+=("$rss_kb")
  [ -n "$before" ] && pairs+=("$ms $before_ms")
done
echo "median: $(median "${times[@]}") ms"
echo "RSS at the main menu, median: $(( $(median "${memory[@]}") / 1024 )) MiB"
if [ -n "$before" ]; then
  echo "paired (ours: $build, peer: $before):"
  printf '%s\n' "${pairs[@]}" | awk '{ print $1 / 1000, $2 / 1000 }' | python3 "$here/paired.py" pairs
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
