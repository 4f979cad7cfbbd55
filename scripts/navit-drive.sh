#!/usr/bin/env bash
# Drive with Navit, a real car navigator: makes Navit's map (and, with kerbsentry-osm, camera
# overlays) from an OpenStreetMap extract, writes a Navit config of our own (D-Bus on, the
# POI map Kerbsentry keeps), then starts Navit, navsim --navit (the link) and kerbsentry.
# Installed as kerbsentry-navit-drive. See --help.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/drive_options.sh"

usage() {
  cat <<EOF
Usage: $program [--osm FILE | --navit-map FILE] [--gpsd [HOST:PORT] | --gpx FILE | --nmea FILE]
       [OPTIONS]

Drives with Navit: Navit shows the map and follows the car, Kerbsentry warns over Navit's
window. Positions come from gpsd (your receiver), or from a GPX or NMEA recording replayed
through gpsd's gpsfake. Ends Navit, the link and Kerbsentry together on Exit in Kerbsentry's
menu, when Navit is closed, or on Ctrl-C.

Options (--opt VALUE and --opt=VALUE alike):
  --osm FILE            make Navit's map from an OpenStreetMap extract (.osm.pbf or .osm)
                        with maptool; with kerbsentry-osm installed, its speed cameras
                        become overlays of the map too
  --navit-map FILE      use a Navit map (.bin) made before
                        (without either: the map of the last run)
  --map NAME            the map's name (default: the file's name without its endings)
  --gpsd [HOST:PORT]    live positions from gpsd (default localhost:2947)
  --gpx FILE            replay a GPX track or route (untimed points at 50 km/h)
  --nmea FILE           replay an NMEA log
  --speedup F           replay F times faster (default 1)
  --overlays DIR        a folder of .ov2 overlays (and their .bmp images) for the map
  --device-root DIR     host folder of the device (default \$KERBSENTRY_DEVICE_ROOT, else
                        ~/.local/share/kerbsentry/device)
  --work DIR            Navit's config, map and POI map (default
                        ~/.local/share/kerbsentry/navit)
  --registry FILE       a .reg file of settings merged into the registry first
  --warn                turn warnings on for every overlay of your own without any
  --navigate            accept the disclaimer and choose Navigate at once (unattended)
  --trace FILE          kerbsentry's JSON event trace goes to FILE
  --sound-log FILE      every sound played is noted in FILE
  --setup-only          make the map, the config and the device, start nothing
  --build DIR           take the programs from this build tree
  --help, --version

Needs navit, navit-gui-internal, navit-graphics-gtk-drawing-area and maptool; gpsd and
gpsd-clients for positions; dbus (a session bus is started when there is none); an X display.
Exit status: 0 done, 1 failed, 2 wrong usage.
EOF
}

osm="" navit_map="" map="" source=gpsd gpsd="localhost:2947" track="" speedup=1 overlays=""
root="${KERBSENTRY_DEVICE_ROOT:-}" work="" registry="" warn=0 navigate=0 trace="" sound_log="" setup_only=0
build=""
original_args=("$@")
while [ $# -gt 0 ]; do
  ks_option_word "$1"
  shift
  case $arg in
    --osm) ks_take "$@"; osm=$value ;;
    --navit-map) ks_take "$@"; navit_map=$value ;;
    --map) ks_take "$@"; map=$value ;;
    --gpsd) source=gpsd; ks_drive_option "$@" ;;
    --gpx) ks_take "$@"; source=gpx; track=$value ;;
    --nmea) ks_take "$@"; source=nmea; track=$value ;;
    --speedup) ks_take "$@"; speedup=$value ;;
    --work) ks_take "$@"; work=$value ;;
    *) ks_drive_option "$@" ;;
  esac
  [ $shifted = 0 ] || shift
done
# Navit's D-Bus service lives on the session bus: start one for this drive when there is none.
# (Before anything is made, so that it is made once.)
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ $setup_only = 0 ]; then
  command -v dbus-run-session >/dev/null || die "no D-Bus session bus and no dbus-run-session (apt-get install dbus)"
  exec dbus-run-session -- bash "$0" "${original_args[@]}"
fi

[ -z "$osm" ] || [ -z "$navit_map" ] || usage_error "--osm and --navit-map: one of them"
[ -z "$osm" ] || [ -r "$osm" ] || die "$osm: cannot read"
[ -z "$navit_map" ] || [ -r "$navit_map" ] || die "$navit_map: cannot read"
[ -z "$track" ] || [ -r "$track" ] || die "$track: cannot read"
[ -z "$registry" ] || [ -r "$registry" ] || die "$registry: cannot read"
case $speedup in
  ''|*[!0-9.]*|*.*.*|.) usage_error "--speedup wants a factor, e.g. 2 or 0.5" ;;
esac
ks_gpsd_port
data=${XDG_DATA_HOME:-$HOME/.local/share}/kerbsentry
root=${root:-$data/device}
work=${work:-$data/navit}
mkdir -p "$work"
work=$(cd "$work" && pwd)

need() { [ -n "$1" ] || die "$2 not found: build it, install it, or give --build DIR"; }
navsim=$(ks_find_program navsim navsim); need "$navsim" navsim
kerbsentry=$(ks_find_program kerbsentry kerbsentry); need "$kerbsentry" kerbsentry
reg=$(ks_find_program kerbsentry-reg reg); need "$reg" kerbsentry-reg
osm_tool=$(ks_find_program kerbsentry-osm osm)
# Installed, kerbsentry-gps-drive is beside this script; in the source tree, drive.sh is.
gps_drive=$here/kerbsentry-gps-drive
[ -r "$gps_drive" ] || gps_drive=$here/drive.sh
[ -r "$gps_drive" ] || die "kerbsentry-gps-drive not found beside $program"

# The map: made from the extract, given, or the last run's.
stem() { local name; name=$(basename "$1"); name=${name%%.*}; echo "$name"; }
if [ -n "$osm" ]; then
  command -v maptool >/dev/null || die "maptool is missing (apt-get install maptool)"
  map=${map:-$(stem "$osm")}
  navit_map=$work/$map.bin
  maptool_args=()
  case $osm in *.pbf) maptool_args+=(--protobuf) ;; esac
  echo "$program: making Navit's map $navit_map from $osm"
  # maptool leaves scratch files in the folder it runs in.
  osm_path=$(cd "$(dirname "$osm")" && pwd)/$(basename "$osm")
  (cd "$work" && maptool "${maptool_args[@]}" -i "$osm_path" "$navit_map.new" >maptool.log 2>&1 &&
    rm -f country_*.tmp) || die "maptool could not read $osm (see $work/maptool.log)"
  mv "$navit_map.new" "$navit_map"
elif [ -z "$navit_map" ] && [ -r "$work/last-map" ]; then
  navit_map=$(cat "$work/last-map")
  [ -r "$navit_map" ] || die "the last map, $navit_map, has gone: give --osm FILE"
fi
[ -n "$navit_map" ] || usage_error "no map yet: give --osm FILE (an OpenStreetMap extract)"
navit_map=$(cd "$(dirname "$navit_map")" && pwd)/$(basename "$navit_map")
map=${map:-$(stem "$navit_map")}
ks_check_map_name "$map"
echo "$navit_map" >"$work/last-map"

# The cameras of the extract as overlays of the map, when the converter is there.
if [ -n "$osm" ] && [ -n "$osm_tool" ]; then
  "$osm_tool" --device-root "$root" --map "$map" "$osm" ||
    die "kerbsentry-osm could not make overlays of $osm"
elif [ -n "$osm" ]; then
  echo "$program: kerbsentry-osm is not installed: no camera overlays made from $osm"
fi

# The device as kerbsentry-gps-drive sets it up, then Navit's window as the navigator's.
setup=(--map "$map" --device-root "$root" --setup-only)
[ -z "$overlays" ] || setup+=(--overlays "$overlays")
[ $warn = 0 ] || setup+=(--warn)
[ -z "$registry" ] || setup+=(--registry "$registry")
[ -z "$build" ] || setup+=(--build "$build")
bash "$gps_drive" "${setup[@]}" | sed "s/^kerbsentry-gps-drive:/$program:/;s/^drive.sh:/$program:/"
[ "${PIPESTATUS[0]}" = 0 ] || die "the device could not be set up"
window_reg=$work/navit-window.reg
cat >"$window_reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Kerbsentry Software\Kerbsentry]
"NavigatorWindowClass"="Navit"
"NavigatorWindowTitle"="Navit"
EOF
"$reg" --device-root "$root" import "$window_reg" || die "Navit's window could not be set"

# Where Navit gets its positions: gpsd, or gpsfake replaying the recording.
gps_port=${gpsd##*:}
gps_host=${gpsd%:*}
if [ "$source" != gpsd ]; then
  gps_host=127.0.0.1
  gps_port=$((20000 + $$ % 20000))
  nmea=$work/replay.nmea
  python3 - "$source" "$track" "$nmea" <<'PYTHON' || die "$track: no usable points in it"
import math, re, sys, time, xml.etree.ElementTree as ET
kind, track, out = sys.argv[1:]
if kind == "nmea":
    lines = [l.strip() for l in open(track, errors="replace") if l.startswith("$")]
    if not lines:
        sys.exit(1)
    open(out, "w").write("\n".join(lines) + "\n")
    sys.exit(0)
def local(tag):
    return tag.rsplit("}", 1)[-1]
root = ET.parse(track).getroot()
points = []
for kind_tag in ("trkpt", "rtept", "wpt"):
    for e in root.iter():
        if local(e.tag) == kind_tag:
            when = None
            for c in e:
                if local(c.tag) == "time" and c.text:
                    t = c.text.strip().replace("Z", "+00:00")
                    try:
                        from datetime import datetime
                        when = datetime.fromisoformat(t).timestamp()
                    except ValueError:
                        pass
            points.append((float(e.get("lon")), float(e.get("lat")), when))
    if points:
        break
if len(points) < 2:
    sys.exit(1)
def dist(a, b):
    la1, la2 = math.radians(a[1]), math.radians(b[1])
    dl = math.radians(b[0] - a[0])
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin(dl / 2) ** 2
    return 2 * 6371000 * math.asin(math.sqrt(h))
def course(a, b):
    la1, la2 = math.radians(a[1]), math.radians(b[1])
    dl = math.radians(b[0] - a[0])
    y = math.sin(dl) * math.cos(la2)
    x = math.cos(la1) * math.sin(la2) - math.sin(la1) * math.cos(la2) * math.cos(dl)
    return (math.degrees(math.atan2(y, x)) + 360) % 360
if any(p[2] is None for p in points):  # untimed: 50 km/h along the points
    t, timed = 0.0, [(points[0][0], points[0][1], 0.0)]
    for a, b in zip(points, points[1:]):
        t += dist(a, b) / (50 / 3.6)
        timed.append((b[0], b[1], t))
    points = timed
start = points[0][2]
# One fix a second, interpolated along the track.
def nmea(body):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return "$%s*%02X" % (body, c)
def ddmm(v, pos, neg, width):
    h = pos if v >= 0 else neg
    v = abs(v)
    d = int(v)
    return "%0*d%07.4f,%s" % (width, d, (v - d) * 60, h)
out_lines, i = [], 0
end = points[-1][2] - start
for s in range(int(end) + 1):
    while i + 1 < len(points) - 1 and points[i + 1][2] - start < s:
        i += 1
    a, b = points[i], points[i + 1]
    span = max(b[2] - a[2], 1e-9)
    f = min(max((s - (a[2] - start)) / span, 0), 1)
    lon, lat = a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f
    knots = dist(a, b) / span * 3600 / 1852
    stamp = time.gmtime(1780304400 + s)
    hms = time.strftime("%H%M%S.00", stamp)
    dmy = time.strftime("%d%m%y", stamp)
    la, lo = ddmm(lat, "N", "S", 2), ddmm(lon, "E", "W", 3)
    out_lines.append(nmea("GPRMC,%s,A,%s,%s,%.2f,%.1f,%s,,,A" % (hms, la, lo, knots, course(a, b), dmy)))
    out_lines.append(nmea("GPGGA,%s,%s,%s,1,08,0.9,450.0,M,47.0,M,," % (hms, la, lo)))
open(out, "w").write("\n".join(out_lines) + "\n")
PYTHON
fi

# Navit's config: ours, since the system's has D-Bus off.
pois=$work/kerbsentry-pois.txt
[ -e "$pois" ] || : >"$pois"
center=$(python3 -c "
import sys
for l in open(sys.argv[1]):
    if l.startswith('\$GPRMC'):
        f = l.split(',')
        if len(f) > 6 and f[2] == 'A':
            lat = int(f[3][:2]) + float(f[3][2:]) / 60; lon = int(f[5][:3]) + float(f[5][3:]) / 60
            print('%.5f %.5f' % (lon if f[6] == 'E' else -lon, lat if f[4] == 'N' else -lat)); break
" "${nmea:-/dev/null}" 2>/dev/null || true)
center_attribute=""
[ -z "$center" ] || center_attribute="center=\"$center\" "
cat >"$work/navit.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE config SYSTEM "navit.dtd">
<!-- Written by $program: D-Bus on for Kerbsentry's link, the map and Kerbsentry's POIs. -->
<config xmlns:xi="http://www.w3.org/2001/XInclude">
  <plugins>
    <plugin path="\$NAVIT_LIBDIR/*/\${NAVIT_LIBPREFIX}lib*.so" ondemand="yes"/>
    <plugin path="\$NAVIT_LIBDIR/autoload/\${NAVIT_LIBPREFIX}lib*.so"/>
    <plugin path="\$NAVIT_LIBDIR/*/\${NAVIT_LIBPREFIX}libbinding_dbus.so" active="yes"/>
  </plugins>
  <debug name="global" dbg_level="error"/>
  <navit ${center_attribute}zoom="16" tracking="1" orientation="-1" default_layout="Car">
    <graphics type="gtk_drawing_area" w="480" h="640"/>
    <gui type="internal" enabled="yes"/>
    <vehicle name="GPS" profilename="car" enabled="yes" active="1" follow="1"
             source="gpsd://$gps_host:$gps_port" gpsd_query="w+xj"/>
    <vehicleprofile name="car" route_depth="4:25%,8:40000,18:10000" flags="0x4000000"
                    flags_forward_mask="0x4040002" flags_reverse_mask="0x4040001"
                    maxspeed_handling="0" route_mode="0" static_speed="5" static_distance="25"/>
    <mapset enabled="yes">
      <map type="binfile" enabled="yes" data="$navit_map"/>
      <map type="textfile" enabled="yes" data="$pois"/>
    </mapset>
    <xi:include href="\$NAVIT_SHAREDIR/navit_layout_car.xml"/>
  </navit>
</config>
EOF
echo "$program: Navit's config $work/navit.xml, map $map, positions from $source"
[ $setup_only = 0 ] || exit 0
[ -n "${DISPLAY:-}" ] || die "Navit and kerbsentry need an X display: DISPLAY is not set"
command -v navit >/dev/null || die "navit is missing (apt-get install navit navit-gui-internal navit-graphics-gtk-drawing-area)"

pids=()
# gpsfake sleeps through a TERM between sentences: what has not ended after 3 s is killed.
stop() {
  local pid _
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 30); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive = 1 ] || break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM

wait_until() {  # tries command...: every 0.1 s for up to 60 s
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
port_open() { : 2>/dev/null <"/dev/tcp/$gps_host/$gps_port"; }
navit_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.navit_project.navit 2>/dev/null | grep -q true
}

if [ "$source" != gpsd ]; then
  command -v gpsfake >/dev/null || die "gpsfake is missing (apt-get install gpsd gpsd-clients)"
  # Two sentences a second of the recording; gpsfake holds it back until Navit watches.
  cycle=$(awk -v s="$speedup" 'BEGIN { printf "%.3f", 0.5 / s }')
  gpsfake -1 -q -c "$cycle" -P "$gps_port" "$nmea" >"$work/gpsfake.log" 2>&1 &
  pids+=($!)
fi
# Navit tries gpsd once at its start: gpsd must be listening by then.
wait_until 600 port_open || die "no gpsd at $gps_host:$gps_port"

navit -c "$work/navit.xml" >"$work/navit.log" 2>&1 &
navit_pid=$!
pids+=("$navit_pid")
for _ in $(seq 600); do
  navit_on_bus && break
  kill -0 "$navit_pid" 2>/dev/null || die "Navit ended at once (see $work/navit.log)"
  sleep 0.1
done
navit_on_bus || die "Navit did not come up (see $work/navit.log)"

"$navsim" --device-root "$root" --navit --navit-map "$navit_map" --map "$map" \
  --map-folder "\\TomTom\\Maps\\$map\\" --navit-pois "$pois" 2>"$work/link.log" &
pids+=($!)
ks_run_kerbsentry "Navit, the link and kerbsentry run (Exit in kerbsentry's menu ends them all)"
