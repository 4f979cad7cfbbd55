#!/usr/bin/env bash
# scripts/drive.sh --setup-only with --osm, --overlays, --speed-limit and --warn: the cameras
# converted, the own overlay made a speed camera with its limit, its warnings turned on, and a
# wrong --speed-limit refused before anything is set up.
set -euo pipefail
build=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "gps_drive_setup_test: $*" >&2; exit 1; }
drive() { bash "$source_dir/scripts/drive.sh" --build "$build" --map "My map" \
  --device-root "$work/device" --setup-only "$@"; }
catalogue() { "$build/tools/catalogue/kerbsentry-catalogue" --device-root "$work/device" "$@"; }

mkdir "$work/own"
# One simple POI record.
printf '\002\017\000\000\000\020\047\000\000\040\116\000\000\040\000' >"$work/own/Radar.ov2"

status=0
drive --overlays "$work/own" --speed-limit fast >"$work/out" 2>&1 || status=$?
[ $status = 2 ] || fail "--speed-limit fast: status $status"
[ ! -e "$work/device" ] || fail "a refused command line set the device up"

drive --overlays "$work/own" --speed-limit 70 --warn \
  --osm "$source_dir/tests/data/osm/paired.osm" >"$work/out" 2>&1 || { cat "$work/out"; fail "set-up failed"; }
grep -q '© OpenStreetMap contributors' "$work/out" || fail "no attribution: $(cat "$work/out")"
radar=$(catalogue list | grep '"name":"Radar"') || fail "Radar not in the catalogue"
for want in '"kind":"speed"' '"limit":70' '"detect":true' \
  '"speeding":{"on":true,"seconds":20,"sound":"\\Program Files\\Kerbsentry\\sounds\\too_fast.wav"}'; do
  grep -qF "$want" <<<"$radar" || fail "Radar lacks $want: $radar"
done
osm=$(catalogue list | grep '"name":"OSM speed cameras 120 kmh"') || fail "no OSM overlay"
grep -qF '"limit":120' <<<"$osm" || fail "OSM overlay: $osm"
[ -z "$(catalogue list --names --local --silent | grep -vx Kerbsentry)" ] ||
  fail "overlays left silent: $(catalogue list --names --local --silent)"
echo "gps_drive_setup_test: done"
