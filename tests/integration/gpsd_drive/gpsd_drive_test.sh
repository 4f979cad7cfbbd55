#!/usr/bin/env bash
# The README's "Driving with your own GPS" as a user follows it: a folder of overlays, gpsd
# fed by gpsfake with a recorded drive (the demo route's first 86 s, at twice real time), and
# scripts/drive.sh --gpsd --warn. The car passes the demo's first speed camera: its first and
# last warnings must be heard, in that order, and nothing else.
set -euo pipefail
build=$1
source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$source_dir/scripts/lib/device.sh"
ks_need_tools gpsd_drive_test "gpsd, gpsd-clients, xvfb" gpsfake gpsd Xvfb
ks_scratch
fail() {
  echo "gpsd_drive_test: $*" >&2
  for log in drive gpsfake; do echo "--- $log:"; cat "$work/$log.log" 2>/dev/null; done >&2
  echo "--- trace:"; cat "$work/trace" 2>/dev/null >&2
  exit 1
}
unset KERBSENTRY_DATA_DIR KERBSENTRY_DEVICE_ROOT QT_QPA_PLATFORM

ks_start_xvfb $((300 + $$ % 400)) "$work/xvfb.log" || fail "Xvfb did not start"
# As a user runs it: the platform is Qt's own choice.
unset QT_QPA_PLATFORM

port=$((20000 + $$ % 20000))
# Two sentences a second of the recording, one every 0.25 s: twice real time. gpsfake holds
# the recording back until the first client (navsim) watches.
gpsfake -1 -q -c 0.25 -P "$port" "$here/demo_start.nmea" >"$work/gpsfake.log" 2>&1 &
pids+=($!)

overlays=$work/my-overlays
mkdir -p "$overlays"
cp "$source_dir"/resources/demo/map/*.ov2 "$overlays/"
bash "$source_dir/scripts/drive.sh" --build "$build" --gpsd "127.0.0.1:$port" --map "My map" \
  --overlays "$overlays" --device-root "$work/device" --warn --navigate --trace "$work/trace" \
  --sound-log "$work/sounds" >"$work/drive.log" 2>&1 &
pids+=($!)

heard() { cut -f2 "$work/sounds" 2>/dev/null | sed 's/.*\\//'; }
for _ in $(seq 120); do
  [ "$(heard | grep -c last_warning)" -ge 1 ] && break
  sleep 0.5
done
# The rest of the recording passes the camera; nothing more may sound.
sleep 3
got=$(heard | tr '\n' ' ')
[ "$got" = "first_warning.wav last_warning.wav " ] || fail "heard: '$got'"
grep -q '"event":"nearest"' "$work/trace" || fail "no camera ahead in the trace"
echo ok
