#!/usr/bin/env bash
# The processor time kerbsentry takes while it rides along with navsim on the demo route in real
# time (looped), scaled to an hour of driving, and navsim's beside it. Both run on a private
# Xvfb; the time is read from /proc/PID/stat once start-up has settled and again SECONDS later.
# Usage: bench/drive_cpu.sh [BUILD_DIR] [SECONDS]   (default build, 120 s)
#   OVERLAY=FILE puts an overlay beside the demo's own in the map folder: navsim draws its POIs,
#   kerbsentry, whose catalogue does not name it, leaves it alone. NAVSIM=PROGRAM runs another
#   navsim (an older build, to compare).
# The last line is machine-readable: "cpu_per_hour kerbsentry=S navsim=S" (seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/device.sh
build=${1:-build}
seconds=${2:-120}
settle=5
command -v Xvfb >/dev/null || { echo "drive_cpu: Xvfb is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/ks-drive-cpu.XXXXXX)
pids=()
cleanup() {
  ks_stop_pids
  rm -rf "$work"
}
trap cleanup EXIT
ks_built_demo drive_cpu "$build" "$work" || exit 1
navsim=${NAVSIM:-$navsim}
if [ -n "${OVERLAY:-}" ]; then
  cp "$OVERLAY" "$root/TomTom/Maps/Demo/Extra_POIs.ov2"
fi
ks_start_xvfb $((600 + $$ % 300)) /dev/null || { echo "drive_cpu: Xvfb did not start" >&2; exit 1; }

"$navsim" --device-root "$root" --map Demo --map-folder '\TomTom\Maps\Demo\' \
  --gpx "$data/demo/route.gpx" --loop 2>/dev/null &
navsim_pid=$!
pids+=($navsim_pid)
for _ in $(seq 100); do xdotool search --class MunichWinClass >/dev/null 2>&1 && break; sleep 0.1; done
KERBSENTRY_DATA_DIR="$data" "$kerbsentry" --device-root "$root" --trace --accept-disclaimer \
  --navigate 2>"$work/kerbsentry.log" &
kerbsentry_pid=$!
pids+=($kerbsentry_pid)

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sleep "$settle"
kill -0 "$kerbsentry_pid" 2>/dev/null || { echo "drive_cpu: kerbsentry ended:" >&2; cat "$work/kerbsentry.log" >&2; exit 1; }
start_k=$(cpu_ticks "$kerbsentry_pid")
start_n=$(cpu_ticks "$navsim_pid")
t0=$(date +%s%N)
sleep "$seconds"
end_k=$(cpu_ticks "$kerbsentry_pid")
end_n=$(cpu_ticks "$navsim_pid")
t1=$(date +%s%N)
sounds=$(grep -c '"event":"sound"' "$work/kerbsentry.log" || true)

awk -v sk="$start_k" -v ek="$end_k" -v sn="$start_n" -v en="$end_n" -v hz="$ticks" \
    -v ns=$((t1 - t0)) -v startup="$start_k" -v sounds="$sounds" 'BEGIN {
  wall = ns / 1e9
  k = (ek - sk) / hz * 3600 / wall
  n = (en - sn) / hz * 3600 / wall
  printf "drove %.0f s in real time (%d warning sounds); start-up took %.2f s of CPU\n", wall, sounds, startup / hz
  printf "kerbsentry: %.1f s of CPU per hour of driving (%.3f%% of one core)\n", k, k / 36
  printf "navsim:     %.1f s of CPU per hour of driving (%.3f%% of one core)\n", n, n / 36
  printf "cpu_per_hour kerbsentry=%.2f navsim=%.2f\n", k, n
}'
