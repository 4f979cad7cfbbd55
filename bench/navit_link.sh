#!/usr/bin/env bash
# The link to Navit (navsim --navit) in a real drive: scripts/navit-drive.sh with the real Navit
# on a private Xvfb and session bus, its map made from the shared Liechtenstein extract, the
# Schaan route replayed through gpsfake and kerbsentry asking once a second. Measures the
# link's processor time over SECONDS, scaled to an hour of driving, then the round trip of
# GetCurrentPositionV01 through the link (navsim-probe, CALLS calls; every answer is read from
# Navit over D-Bus).
# Usage: bench/navit_link.sh [BUILD_DIR] [SECONDS] [CALLS]   (default build, 60 s, 1000 calls)
# The last lines are machine-readable: "NavGetCurrentPosition: median M ms, p99 P ms" as
# navsim-probe prints it, and "cpu_per_hour link=S" (seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
calls=${3:-1000}
settle=10
extract=${KERBSENTRY_SHARED_DATA:-../shared/data}/osm/liechtenstein-2013-08-03.osm.pbf
for tool in navit maptool gpsfake Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "navit_link: $tool is needed" >&2; exit 1; }
done
[ -r "$extract" ] || { echo "navit_link: $extract is needed" >&2; exit 1; }
probe=$build/tools/navsim/navsim-probe
[ -x "$probe" ] || { echo "navit_link: build navsim-probe first" >&2; exit 1; }
if [ -z "${KS_NAVIT_BENCH_BUS:-}" ]; then
  # A session bus of its own, so that no other Navit answers.
  KS_NAVIT_BENCH_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

source scripts/lib/device.sh
work=$(mktemp -d /tmp/ks-navit-link.XXXXXX)
pids=()
cleanup() {
  [ -z "${drive:-}" ] || kill -TERM -- "-$drive" 2>/dev/null || true
  ks_stop_pids
  rm -rf "$work"
}
trap cleanup EXIT
ks_start_xvfb $((600 + $$ % 300)) /dev/null || { echo "navit_link: Xvfb did not start" >&2; exit 1; }
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
pids+=($!)

setsid bash scripts/navit-drive.sh --build "$build" --osm "$extract" \
  --gpx tests/data/navit/past_schaan_cameras.gpx --warn --navigate --device-root "$work/device" \
  --work "$work/navit" --trace "$work/trace" >"$work/drive.log" 2>&1 &
drive=$!
pids+=("$drive")
link=""
for _ in $(seq 600); do
  link=$(pgrep -f "navsim --device-root $work/device --navit" || true)
  [ -n "$link" ] && grep -q '"step":"running"' "$work/trace" 2>/dev/null && break
  sleep 0.1
done
[ -n "$link" ] || { echo "navit_link: the drive did not start:" >&2; cat "$work/drive.log" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sleep "$settle"
start=$(cpu_ticks "$link")
t0=$(date +%s%N)
sleep "$seconds"
end=$(cpu_ticks "$link")
t1=$(date +%s%N)
sounds=$(grep -c '"event":"sound"' "$work/trace" || true)

"$probe" --device-root "$work/device" --calls "$calls"
awk -v s="$start" -v e="$end" -v hz="$ticks" -v ns=$((t1 - t0)) -v n="$sounds" 'BEGIN {
  wall = ns / 1e9
  c = (e - s) / hz * 3600 / wall
  printf "drove %.0f s beside Navit (%d warning sounds)\n", wall, n
  printf "link:       %.1f s of CPU per hour of driving (%.3f%% of one core)\n", c, c / 36
  printf "cpu_per_hour link=%.2f\n", c
}'
