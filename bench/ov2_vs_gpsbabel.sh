#!/usr/bin/env bash
# Times reading one overlay three ways in one run: gpsbabel decoding it, cat copying it, and
# kerbsentry-ov2 counting its POIs. Prints the best of several runs and the two ratios
# (goal: 10 times faster than gpsbabel, within 3 times of cat).
# Usage: bench/ov2_vs_gpsbabel.sh [FILE]   (default: a generated overlay of 1,000,000 POIs)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${KERBSENTRY_OV2:-build/tools/ov2/kerbsentry-ov2}
runs=${RUNS:-5}
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=${1:-}
if [ -z "$file" ]; then
  file="$work/million.ov2"
  # perl is part of every Debian system; pack writes the little-endian records.
  perl -e '
    binmode STDOUT;
    for my $i (0 .. 999999) {
      print pack("CV5", 1, 21, $i, $i + 1, $i + 2, $i + 3) if $i % 25 == 0;
      my $name = "Camera " . ($i % 1000);
      print pack("CVl<l<", 2, 5 + 8 + length($name) + 1,
                 -1800000 + ($i * 37) % 3600000, -900000 + ($i * 53) % 1800000), $name, "\0";
    }' >"$file"
fi

# Best wall time in seconds of running "$@" $runs times.
best() {
  local best_ns="" start end ns
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  echo "$best_ns"
}

cat "$file" >/dev/null  # into the page cache for all three
pois=$("$tool" count "$file")
gpsbabel_ns=$(best gpsbabel -i tomtom -f "$file" -o unicsv -F /dev/null)
cat_ns=$(best sh -c 'cat "$1" > /dev/null' sh "$file")
ours_ns=$(best "$tool" count "$file")

awk -v f="$file" -v size="$(stat -c %s "$file")" -v pois="$pois" -v g="$gpsbabel_ns" \
    -v c="$cat_ns" -v o="$ours_ns" -v runs="$runs" 'BEGIN {
  printf "file %s: %.1f MB, %d POIs, best of %d runs\n", f, size / 1e6, pois, runs
  printf "  gpsbabel -o unicsv  %8.3f s\n", g / 1e9
  printf "  cat                 %8.3f s\n", c / 1e9
  printf "  kerbsentry-ov2 count %7.3f s  (%.0f POIs/s)\n", o / 1e9, pois / (o / 1e9)
  printf "gpsbabel / kerbsentry-ov2 = %.1f (goal >= 10)\n", g / o
  printf "kerbsentry-ov2 / cat      = %.2f (goal <= 3)\n", o / c
}'
