#!/usr/bin/env bash
# kerbsentry-ov2 beside its peers on one overlay: counting and dumping beside cat (a plain read),
# the exports beside gpsbabel's. Each pair runs in turn, RUNS times, ratio pair by pair: median
# [min-max]. Goals: count and bbox within 1.5 times cat, bare and csv dumps within 5, json within
# 8, the GPX export at least 3 times faster than gpsbabel's in under 50 MB. The load average is
# printed before and after: others' work on the machine falls on both of a pair, but not evenly.
# Large dumps use up to four threads (the processor time is printed beside the wall time).
# Usage: bench/ov2_vs_gpsbabel.sh [FILE]   (default: a generated overlay of POIS POIs, 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${KERBSENTRY_OV2:-build/tools/ov2/kerbsentry-ov2}
runs=${RUNS:-5}
pois=${POIS:-1000000}
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=${1:-}
if [ -z "$file" ]; then
  file="$work/overlay.ov2"
  # perl is part of every Debian system; pack writes the little-endian records.
  perl -e '
    binmode STDOUT;
    for my $i (0 .. $ARGV[0] - 1) {
      print pack("CV5", 1, 21, $i, $i + 1, $i + 2, $i + 3) if $i % 25 == 0;
      my $name = "Camera " . ($i % 1000);
      print pack("CVl<l<", 2, 5 + 8 + length($name) + 1,
                 -1800000 + ($i * 37) % 3600000, -900000 + ($i * 53) % 1800000), $name, "\0";
    }' "$pois" >"$file"
fi

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$file" >/dev/null  # into the page cache for all
count=$("$tool" count "$file")
printf 'file %s: %.1f MB, %d POIs, %d pairs each\n' "$file" \
  "$(echo "$(stat -c %s "$file") / 1000000" | bc -l)" "$count" "$runs"
q=$(printf '%q' "$file")
pair() {  # LABEL OURS PEER
  printf '%-28s ' "$1"
  python3 bench/paired.py run "$runs" "$2" "$3"
}
pair "count / cat" "$tool count $q" "cat $q"
pair "bbox / cat" "$tool bbox $q" "cat $q"
pair "dump bare / cat" "$tool dump $q" "cat $q"
pair "dump csv / cat" "$tool dump --format csv $q" "cat $q"
pair "dump json / cat" "$tool dump --format json $q" "cat $q"
pair "dump csv / gpsbabel unicsv" "$tool dump --format csv $q" \
  "gpsbabel -i tomtom -f $q -o unicsv -F /dev/null"
pair "dump gpx / gpsbabel gpx" "$tool dump --format gpx $q" \
  "gpsbabel -i tomtom -f $q -o gpx -F /dev/null"
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
if [ -x /usr/bin/time ]; then
  printf 'peak memory of the gpx export: ours %s KB, gpsbabel %s KB\n' \
    "$(peak "$tool" dump --format gpx "$file")" \
    "$(peak gpsbabel -i tomtom -f "$file" -o gpx -F /dev/null)"
  for form in bare csv json; do
    printf 'dump %-4s once: %s\n' "$form" \
      "$(/usr/bin/time -f '%e s wall, %U s user + %S s system, %M KB' \
         "$tool" dump --format "$form" "$file" 2>&1 >/dev/null | tail -1)"
  done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
