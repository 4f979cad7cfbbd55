#!/usr/bin/env bash
# Drive with your own GPS receiver (through gpsd) and your own overlay files: sets up a device
# root with the overlays as the navigator's map, starts navsim on gpsd and then kerbsentry.
# Installed as kerbsentry-gps-drive. See --help.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/drive_options.sh"

usage() {
  cat <<EOF
Usage: $program --map NAME [--gpsd [HOST:PORT]] [--overlays DIR] [--osm FILE] [OPTIONS]

Drives with your own GPS receiver and your own overlay (.ov2) files or OpenStreetMap's
cameras: copies the overlays of DIR into the device's map folder \\TomTom\\Maps\\NAME\\
(and converts the cameras of FILE there with kerbsentry-osm), lets Kerbsentry take them into
its catalogue, starts navsim (the navigator stand-in) on live positions from gpsd, and then
kerbsentry on the same device. Ends both when kerbsentry ends (Exit in its menu) or on
Ctrl-C.

Options (--opt VALUE and --opt=VALUE alike):
  --map NAME            the map's name (letters, digits, blanks, - and _)
  --gpsd [HOST:PORT]    gpsd to take positions from (default localhost:2947)
  --overlays DIR        a folder of .ov2 overlays (and their .bmp images) for the map
  --osm FILE            OpenStreetMap data (.osm, .osm.pbf, .osm.bz2, .osm.gz) whose
                        speed cameras become overlays of the map, warning at once (see
                        kerbsentry-osm --help); may be given more than once
  --speed-limit N       the overlays of --overlays are speed cameras with limit N (in
                        Kerbsentry's speed unit)
  --device-root DIR     host folder of the device (default \$KERBSENTRY_DEVICE_ROOT, else
                        ~/.local/share/kerbsentry/device)
  --registry FILE       a .reg file of settings merged into the registry first
  --warn                turn warnings on (first, speeding and last, with the bundled
                        sounds) for every overlay of your own that has no warnings yet
  --navigate            accept the disclaimer and choose Navigate at once (unattended)
  --trace FILE          kerbsentry's JSON event trace goes to FILE
  --sound-log FILE      every sound played is noted in FILE
  --setup-only          set the device up and report, start nothing
  --build DIR           take the programs from this build tree (default: beside this
                        script, else the build/ folder of the source tree, else \$PATH)
  --help, --version

Units: gpsd reports positions in decimal degrees; overlays hold them in 1/100000 degree;
navsim hands them to kerbsentry in millionths of a degree, with the speed in km/h.
Overlays that Kerbsentry did not know before have their warnings off: give --warn, or in
Kerbsentry choose Settings > Overlay settings, open "Not synchronized", select the overlay,
Properties, and tick detection and the warnings you want.
kerbsentry needs an X display (DISPLAY; under Wayland, XWayland's).
Exit status: 0 done, 1 failed, 2 wrong usage.
EOF
}

map="" gpsd="localhost:2947" overlays="" root="${KERBSENTRY_DEVICE_ROOT:-}" registry="" warn=0
osm_files=() speed_limit=""
navigate=0 trace="" sound_log="" setup_only=0 build=""
while [ $# -gt 0 ]; do
  ks_option_word "$1"
  shift
  case $arg in
    --map) ks_take "$@"; map=$value ;;
    --osm) ks_take "$@"; osm_files+=("$value") ;;
    --speed-limit) ks_take "$@"; speed_limit=$value ;;
    *) ks_drive_option "$@" ;;
  esac
  [ $shifted = 0 ] || shift
done
[ -n "$map" ] || usage_error "--map NAME is needed"
ks_check_map_name "$map"
ks_gpsd_port
[ -z "$overlays" ] || [ -d "$overlays" ] || die "$overlays: not a folder"
for f in ${osm_files[@]+"${osm_files[@]}"}; do
  [ -r "$f" ] || die "$f: cannot read"
done
if [ -n "$speed_limit" ]; then
  case $speed_limit in
    ''|*[!0-9]*) usage_error "--speed-limit wants a whole number: $speed_limit" ;;
  esac
  [ -n "$overlays" ] || usage_error "--speed-limit goes with --overlays DIR"
fi
[ -z "$registry" ] || [ -r "$registry" ] || die "$registry: cannot read"
root=${root:-${XDG_DATA_HOME:-$HOME/.local/share}/kerbsentry/device}

# The programs: a build tree given, the installed ones beside this script, the source tree's
# build, else $PATH.
find_program() {  # name folder-in-build-tree
  local found
  found=$(ks_find_program "$@")
  if [ -n "$found" ]; then
    echo "$found"
  elif [ -n "$build" ]; then
    die "$build/tools/$2/$1: not built"
  else
    die "$1 not found: build it, install it, or give --build DIR"
  fi
}
navsim=$(find_program navsim navsim)
kerbsentry=$(find_program kerbsentry kerbsentry)
drive=$(find_program kerbsentry-drive drive)
reg=$(find_program kerbsentry-reg reg)
catalogue=$(find_program kerbsentry-catalogue catalogue)
[ ${#osm_files[@]} = 0 ] || osm=$(find_program kerbsentry-osm osm)

folder_device="\\TomTom\\Maps\\$map\\"
folder_host="$root/TomTom/Maps/$map"
mkdir -p "$folder_host" "$root/TomTom/SdkFileCalls"
if [ -n "$overlays" ]; then
  found=0 copied=()
  for f in "$overlays"/*.ov2 "$overlays"/*.OV2 "$overlays"/*.bmp "$overlays"/*.BMP; do
    [ -f "$f" ] || continue
    cp -- "$f" "$folder_host/"
    case $f in
      *.ov2|*.OV2) found=$((found + 1)); name=${f##*/}; copied+=("${name%.*}") ;;
    esac
  done
  [ $found -gt 0 ] || die "$overlays: no .ov2 overlays in it"
fi
if [ -n "$registry" ]; then
  "$reg" --device-root "$root" import "$registry" || die "$registry: not imported"
fi

if [ ${#osm_files[@]} -gt 0 ]; then
  "$osm" --device-root "$root" --map "$map" --folder "$folder_device" "${osm_files[@]}" ||
    die "the cameras of ${osm_files[*]} could not be converted"
fi

# Kerbsentry's own catalogue load takes every overlay file of the map folder in; a drive of
# no length runs just that and keeps the result.
"$drive" --device-root "$root" --map "$map" --folder "$folder_device" --straight 0,0,0,0,0 \
  --write-registry >/dev/null || die "the overlays of $folder_host could not be taken in"

set_type() {  # name, then kerbsentry-catalogue set's options
  "$catalogue" --device-root "$root" set "$@" || die "$1: its settings could not be changed"
}
# Overlays of one's own (not the service's) whose detection is off, one name a line.
silent_overlays() {
  "$catalogue" --device-root "$root" list --names --local --silent
}

if [ -n "$speed_limit" ]; then
  for name in "${copied[@]}"; do
    set_type "$name" --kind speed --limit "$speed_limit"
  done
fi
if [ $warn = 1 ]; then
  while IFS= read -r name; do
    [ "$name" = Kerbsentry ] || set_type "$name" --detect on --warn first,speeding,last
  done < <(silent_overlays)
fi

echo "$program: device $root, map $map in $folder_device"
silent=$(silent_overlays | grep -vx Kerbsentry || true)
if [ -n "$silent" ]; then
  echo "$program: these overlays have their warnings off:"
  sed 's/^/    /' <<<"$silent"
  echo "  run again with --warn, or in Kerbsentry: Settings > Overlay settings > Not synchronized"
  echo "  > the overlay > Properties, and tick detection and the warnings."
fi
[ $setup_only = 0 ] || exit 0
[ -n "${DISPLAY:-}" ] || die "kerbsentry needs an X display: DISPLAY is not set"

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM

"$navsim" --device-root "$root" --gpsd "$gpsd" --map "$map" --map-folder "$folder_device" &
pids+=($!)
ks_run_kerbsentry "navsim reads gpsd at $gpsd; kerbsentry runs (Exit in its menu ends both)"
