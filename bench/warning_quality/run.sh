#!/usr/bin/env bash
# The warning-quality benchmark: places cameras and decoys on each recorded car trace, drives
# the trace with kerbsentry-drive once with the device's rules and once with the driver-grade
# settings, scores the warnings from the trace and the events, and prints a markdown table of
# both beside the goals, and the figures of each trace below it. Deterministic: one run is the
# measurement. Builds nothing.
# Usage: bench/warning_quality/run.sh [BUILD_DIR] [--traces DIR] [--seed N] [--keep DIR]
#   BUILD_DIR  the build holding tools/drive/kerbsentry-drive and tools/ov2/kerbsentry-ov2
#              (default build)
#   --traces   the folder of traces, one folder each with route.gpx (default: traces/ of
#              the build's KERBSENTRY_SHARED_DATA, ../shared/data beside the checkout)
#   --seed     the placement's seed (default 1)
#   --keep     keep the POIs, overlays and events of every drive in DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=build
traces=
seed=1
keep=
while [ $# -gt 0 ]; do
  case $1 in
    --traces) traces=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
if [ -z "$traces" ]; then
  shared=$(sed -n 's/^KERBSENTRY_SHARED_DATA:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  traces=${shared:-$source_dir/../shared/data}/traces
fi
drive=$build/tools/drive/kerbsentry-drive
ov2=$build/tools/ov2/kerbsentry-ov2
for tool in "$drive" "$ov2"; do
  [ -x "$tool" ] || { echo "run.sh: $tool: not built" >&2; exit 1; }
done
[ -d "$traces" ] || { echo "run.sh: $traces: no traces" >&2; exit 1; }
command -v python3 >/dev/null || { echo "run.sh: python3 is needed" >&2; exit 1; }
export PYTHONDONTWRITEBYTECODE=1

work=$(mktemp -d /tmp/ks-wq.XXXXXX)
trap 'rm -rf "$work"' EXIT
scores=$work/scores.jsonl
: >"$scores"
cat "$here/catalogue.reg" "$here/device_rules.reg" >"$work/device.reg"
cat "$here/catalogue.reg" "$here/driver_grade.reg" >"$work/driver.reg"
for dir in "$traces"/*/; do
  gpx=$dir/route.gpx
  [ -f "$gpx" ] || continue
  name=$(basename "$dir")
  root=$work/$name
  mkdir -p "$root/Maps/$name"
  python3 "$here/wq.py" place "$gpx" "$name" "$seed" "$root/pois"
  for csv in "$root"/pois/*.csv; do
    "$ov2" write "$root/Maps/$name/$(basename "$csv" .csv).ov2" <"$csv"
  done
  for rules in device driver; do
    "$drive" --device-root "$root" --map "$name" --folder "\\Maps\\$name\\" --gpx "$gpx" \
      --registry "$work/$rules.reg" >"$root/$rules.jsonl"
    figures=$(python3 "$here/wq.py" score "$gpx" "$root/pois/pois.json" "$root/$rules.jsonl" \
      "$work/$rules.reg")
    printf '{"trace": "%s", "rules": "%s", "figures": %s}\n' "$name" "$rules" "$figures" >>"$scores"
  done
done
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp -r "$work"/. "$keep"/
fi
python3 "$here/wq.py" table "$scores"
