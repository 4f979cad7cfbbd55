#!/usr/bin/env bash
# kerbsentry-ov2 against the sample overlay: output in every form, damage named with its offset
# (also a record cut short at the end), standard input, what is no file refused, and the
# real-world overlay read as gpsbabel reads it.
set -euo pipefail
tool=$1
data=$2
shared=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "tool_test: $*" >&2; exit 1; }
status_of() { set +e; "$@" >"$work/out" 2>"$work/err"; echo $?; set -e; }

[ "$("$tool" count "$data/sample.ov2")" = 12 ]
[ "$("$tool" dump "$data/sample.ov2" | head -1)" = "854169 4737689" ]
[ "$("$tool" bbox "$data/sample.ov2")" = "-7400593 -3386881 15121530 5150735" ]
[ "$("$tool" count - <"$data/sample.ov2")" = 12 ] || fail "standard input"
[ "$("$tool" dump --format=bare "$data/sample.ov2")" = "$("$tool" dump "$data/sample.ov2")" ]

# The rich forms agree with each other on every POI: offset, both units, name.
"$tool" dump --format json "$data/sample.ov2" >"$work/sample.json"
"$tool" dump --format csv "$data/sample.ov2" >"$work/sample.csv"
"$tool" dump --format gpx "$data/sample.ov2" >"$work/sample.gpx"
python3 - "$work" <<'PY'
import csv, json, sys, xml.etree.ElementTree as ET
work = sys.argv[1]
records = json.load(open(f"{work}/sample.json"))
pois = [r for r in records if r["kind"] in ("simple", "extended")]
assert len(pois) == 12, len(pois)
assert pois[0]["lon"] == 854169 and pois[0]["lat"] == 4737689, pois[0]
for r in pois:
    assert abs(r["lon_deg"] - r["lon"] / 1e5) < 1e-9 and abs(r["lat_deg"] - r["lat"] / 1e5) < 1e-9, r
rows = [r for r in csv.DictReader(open(f"{work}/sample.csv", newline="", encoding="utf-8"))]
assert [int(r["offset"]) for r in rows] == [r["offset"] for r in records]
assert [r["name"] for r in rows if r["kind"] in ("simple", "extended")] == [p["name"] for p in pois]
ns = {"g": "http://www.topografix.com/GPX/1/1"}
wpts = ET.parse(f"{work}/sample.gpx").getroot().findall("g:wpt", ns)
assert [(round(float(w.get("lon")) * 1e5), round(float(w.get("lat")) * 1e5)) for w in wpts] == \
       [(p["lon"], p["lat"]) for p in pois]
PY

# Damage after the sample's POIs: they are still printed, the status is 1, stderr says where.
{ cat "$data/sample.ov2"; printf '\x09\x0f\x00\x00\x00'; } >"$work/damaged.ov2"
size=$(stat -c %s "$data/sample.ov2")
[ "$(status_of "$tool" dump "$work/damaged.ov2")" = 1 ]
[ "$(wc -l <"$work/out")" = 12 ]
grep -q "contains data Kerbsentry can not handle" "$work/err"
grep -q "offset $size: undefined record type 9" "$work/err" || fail "$(cat "$work/err")"

# A last record cut short: the POIs before it, status 1, the offset of the cut record.
{ cat "$data/sample.ov2"; printf '\x02\x0f\x00\x00\x00\x01\x02'; } >"$work/cut.ov2"
[ "$(status_of "$tool" count "$work/cut.ov2")" = 1 ]
[ "$(cat "$work/out")" = 12 ]
grep -q "offset $size: cut short" "$work/err" || fail "$(cat "$work/err")"
head -c 3 "$data/sample.ov2" >"$work/header.ov2"
[ "$(status_of "$tool" dump --format json "$work/header.ov2")" = 1 ]
python3 -c 'import json,sys; assert json.load(open(sys.argv[1])) == []' "$work/out"

[ "$(status_of "$tool" count "$work/missing.ov2")" = 1 ]
grep -q "^kerbsentry-ov2: $work/missing.ov2: cannot open" "$work/err"
[ "$(status_of "$tool" dump --format yaml "$data/sample.ov2")" = 2 ]
"$tool" --help | grep -q "usage: kerbsentry-ov2 dump"

# A named pipe, a folder and a device are no overlay: refused at once, without waiting for a
# writer.
mkfifo "$work/pipe.ov2"
mkdir "$work/folder.ov2"
for not_a_file in "$work/pipe.ov2" "$work/folder.ov2" /dev/zero; do
  [ "$(status_of timeout 10 "$tool" count "$not_a_file")" = 1 ] || fail "$not_a_file"
  grep -q "not a regular file" "$work/err" || fail "$not_a_file: $(cat "$work/err")"
done

# A device path below --device-root.
mkdir -p "$work/device/Maps/Demo"
cp "$data/sample.ov2" "$work/device/Maps/Demo/cameras.ov2"
[ "$("$tool" --device-root "$work/device" count '\Maps\Demo\cameras.ov2')" = 12 ]

# write: CSV in, an overlay out that dump, gpsbabel and the program read with the same POIs.
printf '%s\n' 'longitude,latitude,name,direction' '9.563083,47.2035,"Blitzer, Schaan",90' \
  $'-0.5,-33.86881,Caf\xc3\xa9 "Eck",' '15.1215,51.50735,"Nord ""A""",359.7' \
  | "$tool" write "$work/written.ov2"
"$tool" dump --format json "$work/written.ov2" >"$work/written.json"
python3 - "$work/written.json" <<'PY'
import json, sys
got = [(r["kind"], r["lon"], r["lat"], r["name"], r["direction"])
       for r in json.load(open(sys.argv[1]))]
assert got == [("extended", 956308, 4720350, "Blitzer, Schaan", 90),
               ("simple", -50000, -3386881, 'Café "Eck"', None),
               ("extended", 1512150, 5150735, 'Nord "A"', 0)], got
PY
[ "$("$tool" dump "$work/written.ov2" | tr '\n' ';')" = \
  "956308 4720350 90;-50000 -3386881;1512150 5150735 0;" ] || fail "bare directions"
[ "$(status_of "$tool" write "$work/empty.ov2" </dev/null)" = 1 ] || fail "empty input taken"
grep -q "^kerbsentry-ov2: line 1: header: missing" "$work/err" || fail "$(cat "$work/err")"

# Bad input leaves the overlay as it was, or makes none, and leaves no temporary behind.
cp "$work/written.ov2" "$work/kept.ov2"
printf 'longitude,latitude,name\n1,2,a\n1,2\n' >"$work/bad.csv"
[ "$(status_of "$tool" write "$work/written.ov2" <"$work/bad.csv")" = 1 ] || fail "bad input taken"
grep -q "^kerbsentry-ov2: line 3: record: 2 fields where the header has 3$" "$work/err" ||
  fail "$(cat "$work/err")"
cmp -s "$work/written.ov2" "$work/kept.ov2" || fail "a bad input changed the overlay"
[ "$(status_of "$tool" write "$work/new.ov2" <"$work/bad.csv")" = 1 ]
[ ! -e "$work/new.ov2" ] || fail "a bad input made an overlay"
[ "$(status_of "$tool" write "$work/no/such/folder.ov2" <"$work/bad.csv")" = 1 ]
grep -q "cannot write" "$work/err" || fail "$(cat "$work/err")"
[ -z "$(find "$work" -maxdepth 1 -name '*.ov2.*')" ] || fail "a temporary was left"

# The real-world overlay: every name and position as gpsbabel reads them.
if [ -n "$shared" ] && [ -f "$shared/tomtom.ov2" ] && command -v gpsbabel >/dev/null; then
  "$tool" dump --format json "$shared/tomtom.ov2" >"$work/tomtom.json"
  gpsbabel -i tomtom -f "$shared/tomtom.ov2" -o unicsv -F "$work/tomtom.csv"
  python3 - "$work" <<'PY'
import csv, json, sys
work = sys.argv[1]
ours = [r for r in json.load(open(f"{work}/tomtom.json")) if r["kind"] in ("simple", "extended")]
theirs = list(csv.DictReader(open(f"{work}/tomtom.csv", newline="", encoding="utf-8")))
assert len(ours) == len(theirs) > 0, (len(ours), len(theirs))
for o, t in zip(ours, theirs):
    assert o["name"] == t["Name"], (o, t)
    assert round(float(t["Longitude"]) * 1e5) == o["lon"], (o, t)
    assert round(float(t["Latitude"]) * 1e5) == o["lat"], (o, t)
PY
  # gpsbabel takes the written records, extended ones too, with the same positions and names.
  gpsbabel -i tomtom -f "$work/written.ov2" -o unicsv -F "$work/written.csv" 2>"$work/err"
  python3 - "$work" <<'PY'
import csv, json, sys
work = sys.argv[1]
ours = json.load(open(f"{work}/written.json"))
theirs = list(csv.DictReader(open(f"{work}/written.csv", newline="", encoding="utf-8")))
assert [(o["name"], o["lon"], o["lat"]) for o in ours] == \
       [(t["Name"], round(float(t["Longitude"]) * 1e5), round(float(t["Latitude"]) * 1e5))
        for t in theirs], (ours, theirs)
PY
else
  echo "tool_test: gpsbabel or the shared overlay missing; the cross-check was not run"
fi
echo ok
