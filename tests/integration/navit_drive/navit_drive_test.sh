#!/usr/bin/env bash
# The README's "Driving with Navit" as a user follows it, with the real Navit on a private
# Xvfb: its map made by maptool from the shared Liechtenstein extract, a route past the real
# speed cameras of Schaan replayed through gpsfake in real time, and scripts/navit-drive.sh. Kerbsentry must
# warn over Navit's window (its trace and a screenshot), a POI recorded with the hot key must
# reach Navit's POI map, and stopping the script must end Navit, the link and Kerbsentry.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$2
shared=$3
extract=$shared/osm/liechtenstein-2013-08-03.osm.pbf
source "$source_dir/scripts/lib/device.sh"
ks_need_tools navit_drive_test "scripts/install-deps.sh installs it" navit maptool gpsfake gpsd \
  Xvfb openbox dbus-run-session dbus-send xdotool convert xwininfo
[ -r "$extract" ] || { echo "navit_drive_test: $extract missing (the shared data); skipped"; exit 77; }
ks_scratch
fail() {
  echo "navit_drive_test: $*" >&2
  for log in drive.log navit/navit.log navit/link.log navit/gpsfake.log sounds; do
    echo "--- $log:"; cat "$work/$log" 2>/dev/null
  done >&2
  echo "--- trace:" >&2
  cat "$work/trace" >&2 2>/dev/null || true
  exit 1
}
unset KERBSENTRY_DATA_DIR KERBSENTRY_DEVICE_ROOT DBUS_SESSION_BUS_ADDRESS

ks_start_xvfb $((300 + $$ % 400)) "$work/xvfb.log" || fail "Xvfb did not start"
unset QT_QPA_PLATFORM
# As on a desktop: a window manager keeps Kerbsentry's windows above Navit's, which Navit
# raises whenever it draws.
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

# The cameras of highway=speed_camera nodes of the extract on Vorarlberger Strasse, Schaan,
# as one overlay of simple POIs (1/100000 degree).
overlays=$work/overlays
mkdir -p "$overlays"
python3 - "$overlays/Speedcams.ov2" <<'PYTHON'
import struct, sys
cameras = [(9.563083, 47.2124787), (9.5628023, 47.2121616), (9.5596155, 47.2099599),
           (9.559049, 47.2097559), (9.5589917, 47.2097502), (9.5589025, 47.2097206),
           (9.5559772, 47.2091265)]
with open(sys.argv[1], "wb") as f:
    for lon, lat in cameras:
        f.write(struct.pack("<BIii", 2, 15, round(lon * 1e5), round(lat * 1e5)) + b" \0")
PYTHON
# The first of the handheld's buttons records.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"RecordingHotkey"=dword:000000c1\r\n' \
  >"$work/seed.reg"

# In a process group of its own, as in a terminal, where Ctrl-C reaches the whole group.
setsid bash "$source_dir/scripts/navit-drive.sh" --build "$build" --osm "$extract" \
  --gpx "$source_dir/tests/data/navit/past_schaan_cameras.gpx" \
  --overlays "$overlays" --warn --registry "$work/seed.reg" --navigate \
  --device-root "$work/device" --work "$work/navit" --trace "$work/trace" \
  --sound-log "$work/sounds" >"$work/drive.log" 2>&1 &
drive=$!
pids+=("$drive")

wait_for() {  # seconds, condition...
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
traced() { grep -q -- "$1" "$work/trace" 2>/dev/null; }
heard() { grep -q -- "$1" "$work/sounds" 2>/dev/null; }
navit_window() { xdotool search --classname '^navit$' >/dev/null 2>&1; }
# The lower right of the warning's info box, wherever the window manager put it: white when
# the box is on top, where Navit's map never is white all along.
info_box_white() {
  local id geometry
  id=$(xdotool search --class '^KerbsentryInfoScreen$' 2>/dev/null | head -1)
  [ -n "$id" ] || return 1
  geometry=$(xwininfo -id "$id" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { if (w > 20 && h > 20) printf "%dx%d+%d+%d", w / 2 - 4, h / 10, x + w / 2, y + h * 8 / 10 }')
  [ -n "$geometry" ] || return 1
  import -window root "$work/screen.png" 2>/dev/null &&
    convert "$work/screen.png" -crop "$geometry" +repage \
      -format '%[fx:minima.b > 0.9 ? 1 : 0]' info: 2>/dev/null | grep -q 1
}

wait_for 120 navit_window || fail "Navit's window did not appear"
# The recording button, early in the drive (a minute before the first camera): the POI Type
# dialog gives up after ten seconds and records into the program's own overlay, which Navit's
# POI map must then show. A press before the link serves a fix is ignored: pressed again.
wait_for 60 traced '"hotkey registered"' || fail "the recording button was not registered"
recordings() { grep -c '"event":"recording"' "$work/trace" 2>/dev/null || true; }
more_recordings() { [ "$(recordings)" -gt "$1" ]; }
for _ in $(seq 40); do
  traced '"outcome":"recorded"' && break
  before=$(recordings)
  xdotool key super+XF86Launch5
  # Ignored at once (no fix yet): tried again a little later; taken: its outcome follows when
  # the dialog is done.
  wait_for 3 more_recordings "$before" || continue
  grep '"event":"recording"' "$work/trace" | tail -1 | grep -q '"outcome":"ignored"' || break
  sleep 2
done
wait_for 30 traced '"outcome":"recorded"' || fail "no POI recorded"
pois=$work/navit/kerbsentry-pois.txt
wait_for 20 grep -q 'label="Kerbsentry"' "$pois" || fail "the POI is not in Navit's POI map: $(cat "$pois")"
grep -q 'label="Speedcams"' "$pois" || fail "the cameras are not in Navit's POI map"

wait_for 120 heard first_warning || fail "no first warning"
traced '"event":"show","window":"info"' || fail "the warning windows were not shown"
wait_for 30 info_box_white || fail "no warning to be seen over Navit's window"
map=$(convert "$work/screen.png" -crop 400x300+0+200 +repage -format '%[fx:mean.b] %[fx:standard_deviation]' info:)
awk -v m="$map" 'BEGIN { split(m, v, " "); exit !(v[1] < 0.9 && v[2] > 0.03) }' ||
  fail "no map of Navit's below the warning ($map)"

# Ctrl-C ends everything the script started. (A TERM to the group: in a script, a
# background job ignores SIGINT.)
kill -TERM -- "-$drive"
navit_ended() { ! pgrep -f "navit -c $work/navit/navit.xml" >/dev/null; }
link_ended() { ! pgrep -f "navsim --device-root $work/device" >/dev/null; }
wait_for 30 navit_ended || fail "Navit still runs after Ctrl-C"
wait_for 10 link_ended || fail "the link still runs after Ctrl-C"
echo ok
