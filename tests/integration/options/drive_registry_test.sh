#!/usr/bin/env bash
# kerbsentry-drive on the demo device: without --write-registry the device's registry stays
# byte for byte as it was (the merged --registry, the last map and the catalogue go to a
# scratch copy that is removed afterwards); with it, they are kept.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "drive_registry_test: $*" >&2; exit 1; }
drive=$build/tools/drive/kerbsentry-drive
reg=$build/tools/reg/kerbsentry-reg
demo=$source_dir/resources/demo

device=$work/device
mkdir -p "$device/TomTom/Maps/Demo" "$work/tmp"
cp "$demo"/map/*.ov2 "$device/TomTom/Maps/Demo/"
"$reg" --device-root "$device" import "$demo/registry.reg"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\n"DetectionInterval"=dword:000001f4\n' >"$work/faster.reg"

snapshot() { (cd "$device" && find . -type f | sort | xargs sha256sum); }
before=$(snapshot)
"$reg" --device-root "$device" export >"$work/before.reg"

drive_demo() {
  TMPDIR=$work/tmp "$drive" --device-root "$device" --map Demo --folder '\TomTom\Maps\Demo\' \
    --gpx "$demo/route.gpx" --registry "$work/faster.reg" "$@"
}
drive_demo >"$work/events"
grep -q '"event":"sound"' "$work/events" || fail "the drive warned of nothing: $(head "$work/events")"
[ "$(snapshot)" = "$before" ] || fail "the device changed: $(diff <(echo "$before") <(snapshot))"
[ -z "$(ls -A "$work/tmp")" ] || fail "the scratch copy was left behind: $(ls "$work/tmp")"

drive_demo --write-registry >"$work/events.kept"
"$reg" --device-root "$device" export >"$work/after.reg"
grep -q '"DetectionInterval"=dword:000001f4' "$work/after.reg" ||
  fail "--write-registry did not keep the merged settings"
! cmp -s "$work/before.reg" "$work/after.reg" || fail "--write-registry kept nothing"
echo ok
