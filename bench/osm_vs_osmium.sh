#!/usr/bin/env bash
# Times kerbsentry-osm converting an OpenStreetMap file into overlays (with their catalogue
# entries) beside osmium tags-filter picking the same objects out of it
# (n/highway=speed_camera r/type=enforcement, with the members they refer to), in one run, on
# the shared Liechtenstein extract and on a synthetic file of 10,000,000 nodes made here. Prints
# the best wall time of RUNS runs (default 3), the peak resident memory of each and the ratio
# (goals: at most 2 times osmium's time; under 1 GB at 10,000,000 nodes).
# Usage: bench/osm_vs_osmium.sh [BUILD_DIR] [FILE...]   (default: the two files above)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -eq 0 ] || shift
tool=$build/tools/osm/kerbsentry-osm
runs=${RUNS:-3}
nodes=${NODES:-10000000}
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
command -v osmium >/dev/null || { echo "osmium (osmium-tool) is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time (GNU time) is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  shared=${KERBSENTRY_SHARED_DATA:-../shared/data}/osm/liechtenstein-2013-08-03.osm.pbf
  [ -f "$shared" ] && files+=("$shared") || echo "$shared is missing: left out" >&2
  # Rows of 10,000 nodes 55 m apart, cut into roads of 10 nodes with a limit of 50; every
  # 1,009th node a camera standing 11 m off its road, every other one with a limit of its own,
  # and one enforcement relation per 100 cameras.
  synthetic=$work/synthetic.osm.pbf
  echo "making $nodes nodes into $synthetic ..." >&2
  perl -e '
    my $n = shift;
    for my $i (1 .. $n) {
      my $row = int(($i - 1) / 10000), $col = ($i - 1) % 10000;
      # A little scatter, as surveyed positions have, so the file packs like real data.
      my $lat = 45 + $row * 0.0005 + ($i * 7919 % 97) * 1e-7;
      my $lon = 5 + $col * 0.0005 + ($i * 104729 % 89) * 1e-7;
      if ($i % 1009 == 0) {
        printf "n%d v1 x%.7f y%.7f Thighway=speed_camera%s\n", $i, $lon, $lat + 0.0001,
               ($i % 2018 == 0 ? ",maxspeed=80" : "");
      } else {
        printf "n%d v1 x%.7f y%.7f T\n", $i, $lon, $lat;
      }
    }
    for (my $w = 1, my $first = 1; $first <= $n; $w++, $first += 10) {
      my @refs;
      for my $i ($first .. ($first + 9 > $n ? $n : $first + 9)) {
        push @refs, "n$i" if $i % 1009;
      }
      next if @refs < 2;
      printf "w%d v1 Thighway=residential,maxspeed=50 N%s\n", $w, join(",", @refs);
    }
    for (my $r = 1, my $i = 1009 * 50; $i <= $n; $r++, $i += 1009 * 100) {
      printf "r%d v1 Ttype=enforcement,enforcement=maxspeed,maxspeed=70 Mn%d\@device\n", $r, $i;
    }' "$nodes" | osmium cat -F opl - -o "$synthetic" -O
  files+=("$synthetic")
fi

# Best wall time (s) and the largest peak resident memory (KiB) of running "$@" $runs times;
# GNU time gives the memory, the clock in nanoseconds the time (GNU time counts hundredths).
measure() {
  local best="" peak=0 out=$work/time.txt start end ns kib
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -v -o "$out" "$@" >/dev/null 2>"$work/err.txt" ||
      { cat "$work/err.txt" >&2; echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    ns=$((end - start))
    kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out")
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
    [ "$kib" -le "$peak" ] || peak=$kib
  done
  awk -v ns="$best" -v kib="$peak" 'BEGIN { printf "%.3f %d\n", ns / 1e9, kib }'
}

for file in "${files[@]}"; do
  cat "$file" >/dev/null  # into the page cache for both
  size=$(stat -c %s "$file")
  count=$(osmium fileinfo -e -g data.count.nodes "$file")
  read -r o_s o_kib < <(measure osmium tags-filter "$file" n/highway=speed_camera \
    r/type=enforcement -o "$work/filtered.osm.pbf" -O)
  rm -rf "$work/device"
  read -r k_s k_kib < <(measure "$tool" --device-root "$work/device" --map Bench "$file")
  pois=$("$tool" --list --json "$file" 2>/dev/null | grep -c '"kind"' || true)
  awk -v f="$(basename "$file")" -v size="$size" -v count="$count" -v pois="$pois" \
      -v os="$o_s" -v ok="$o_kib" -v ks="$k_s" -v kk="$k_kib" -v runs="$runs" 'BEGIN {
    printf "file %s: %.1f MB, %d nodes, %d cameras, best of %d runs\n", f, size / 1e6, count, pois, runs
    printf "  osmium tags-filter  %8.3f s  %8.1f MB peak\n", os, ok / 1024
    printf "  kerbsentry-osm      %8.3f s  %8.1f MB peak\n", ks, kk / 1024
    printf "kerbsentry-osm / osmium = %.2f (goal <= 2); memory %.1f MB (goal < 1024 at 10M nodes)\n",
           (os > 0 ? ks / os : 0), kk / 1024
  }'
done
