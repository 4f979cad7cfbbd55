#!/usr/bin/env bash
# Every benchmark in one go, each beside its peer or floor, as one table of ratios (ours divided
# by the peer: below 1 is faster than the peer). Runs every build/bench/bench_* binary (through
# bench/NAME.sh when there is one, which starts the peer it needs), every other script in bench/
# and the processor time per hour of driving with navsim. Where a peer is run beside ours, the
# two run in turn and the ratio is taken pair by pair: median [min-max]. The load average is
# shown at the start and the end, with a warning when the machine was busy. The table is
# printed and written into docs/performance.md between its two markers, replacing the last
# report.
# Usage: bench/report.sh [--build DIR] [--quick] [--no-readme]
#   --quick      one repetition of each benchmark, a 30 s drive, no sound-latency drive
#   --no-readme  print only; docs/performance.md is left as it is
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
quick=0
readme=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --build=*) build=${1#--build=}; shift ;;
    --quick) quick=1; shift ;;
    --no-readme) readme=0; shift ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "report.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -d "$build/bench" ] || { echo "report.sh: $build/bench: no benchmarks built" >&2; exit 1; }
command -v python3 >/dev/null || { echo "report.sh: python3 is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/ks-report.XXXXXX)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.tsv
: >"$rows"
reps=5
drive_seconds=120
# The POI counts of the benchmarks run at more than one size.
sizes=(1000000 10000000)
if [ "$quick" = 1 ]; then
  reps=1
  drive_seconds=30
  sizes=(1000000)
fi
export RUNS=$reps  # the scripts that pair ours with a peer

note() { echo "report.sh: $*" >&2; }

# The machine counts as busy when more than a quarter of its cores had work besides ours.
cores=$(nproc)
load_start=$(cut -d' ' -f1 /proc/loadavg)
busy() { awk -v l="$1" -v c="$cores" 'BEGIN { exit !(l > c / 4) }'; }
note "load average at the start: $load_start ($cores cores)"
if busy "$load_start"; then
  note "WARNING: the machine is busy (load average $load_start); the figures will read high"
fi

# row AREA MEASURE OURS PEER-NAME PEER-VALUE RATIO GOAL
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$rows"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3g", a / b; else print "-" }'; }

# Runs a script, keeping its output; a failed script becomes a row that says so.
run_script() {  # NAME ARGS...
  local name=$1
  shift
  note "running bench/$name.sh $*"
  if bash "bench/$name.sh" "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    return 0
  fi
  row "$name" "failed: $(tail -1 "$work/$name.err" | tr '\t' ' ')" "-" "-" "-" "-" "-"
  return 1
}

# Google Benchmark binaries without a script of their own: each benchmark's median beside the
# floor the same binary measures (a benchmark named *Floor* or *Plain*, or a *_floor_* counter),
# else beside the goal the benchmark's file states.
bench_json() {  # BINARY
  local name
  name=$(basename "$1")
  note "running $1"
  if ! "$1" --benchmark_repetitions="$reps" --benchmark_out="$work/$name.json" \
      --benchmark_out_format=json >"$work/$name.out" 2>&1; then
    row "$name" "failed: $(tail -1 "$work/$name.out" | tr '\t' ' ')" "-" "-" "-" "-" "-"
    return
  fi
  python3 - "$work/$name.json" "$name" >>"$rows" <<'PY'
import json, sys
path, binary = sys.argv[1], sys.argv[2]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Goals the benchmarks' own files state, seconds.
goals = {"BM_RebuildPoiSetFromFiles": 1.0, "BM_FreshRebuildPoiSet": 1.0,
         "BM_RebuildCandidates": 1e-3, "BM_SearchAheadPerTick": 20e-6}
skip = {"name", "run_name", "run_type", "family_index", "per_family_instance_index",
        "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
        "time_unit", "aggregate_name", "aggregate_unit", "error_occurred", "error_message",
        "label", "bytes_per_second", "items_per_second"}
runs = {}
for b in json.load(open(path))["benchmarks"]:
    base = b["run_name"]
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    if b.get("error_occurred"):
        runs[base] = {"error": b.get("error_message", "error")}
        continue
    if b.get("run_type") == "aggregate" or base not in runs:
        runs[base] = b

def shown(seconds):
    for unit, f in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= f or unit == "ns":
            return f"{seconds / f:.3g} {unit}"

def family(name):
    return name.split("/")[0]

floors = {n: b for n, b in runs.items() if "error" not in b and
          ("Floor" in family(n) or "Plain" in family(n))}
floor = next(iter(floors.items()), None)
for name, b in runs.items():
    short = name.replace("/iterations:", " x")
    if "error" in b:
        print(f"{binary}\t{short}: {b['error']}\t-\t-\t-\t-\t-")
        continue
    t = b["real_time"] * scale[b["time_unit"]]
    counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
    paired = False
    for k, v in counters.items():
        if "_floor_" in k:
            measured = k.split("_floor_")[1]
            for ours_key in ("median_" + measured, "mean_" + measured):
                if ours_key in counters and v > 0:
                    print(f"{binary}\t{short}: {ours_key}\t{counters[ours_key]:.3g} {measured}\t"
                          f"{k}\t{v:.3g} {measured}\t{counters[ours_key] / v:.3g}\t-")
                    paired = True
                    break
    if paired:
        continue
    if floor is not None and name not in floors:
        ft = floor[1]["real_time"] * scale[floor[1]["time_unit"]]
        print(f"{binary}\t{short}\t{shown(t)}\t{family(floor[0])}\t{shown(ft)}\t{t / ft:.3g}\t-")
    elif family(name) in goals:
        g = goals[family(name)]
        print(f"{binary}\t{short}\t{shown(t)}\tgoal\t{shown(g)}\t{t / g:.3g}\t<= 1")
    elif name not in floors:
        print(f"{binary}\t{short}\t{shown(t)}\t-\t-\t-\t-")
PY
}

for binary in "$build"/bench/bench_*; do
  [ -f "$binary" ] && [ -x "$binary" ] || continue
  name=$(basename "$binary")
  [ -f "bench/$name.sh" ] && continue  # run below with the peer it starts
  bench_json "$binary"
done

# The rows of one ov2_vs_gpsbabel.sh output.
ov2_rows() {  # OUTPUT
  local out=$1 pois line o p r label goal mem ours_kb peer_kb
  pois=$(awk '/^file /{ for (i = 1; i <= NF; i++) if ($i == "POIs,") print $(i - 1) }' "$out")
  # "LABEL  ours M [A-B] s  peer M [A-B] s  ratio M [A-B] (N pairs)"
  while IFS=$'\t' read -r label goal; do
    line=$(grep -F "$label " "$out" | head -1 || true)
    [ -n "$line" ] || continue
    o=$(echo "$line" | sed -E 's/.* ours ([^ ]+ \[[^]]*\]) s .*/\1/')
    p=$(echo "$line" | sed -E 's/.* peer ([^ ]+ \[[^]]*\]) s .*/\1/')
    r=$(echo "$line" | sed -E 's/.* ratio ([^ ]+ \[[^]]*\]).*/\1/')
    row "kerbsentry-ov2, $pois POIs" "${label% / *}" "$o s" "${label#* / }" "$p s" "$r" "$goal"
  done <<'ROWS'
count / cat	<= 1.5
bbox / cat	<= 1.5
dump bare / cat	<= 5
dump csv / cat	<= 5
dump json / cat	<= 8
dump csv / gpsbabel unicsv	-
dump gpx / gpsbabel gpx	<= 0.33
ROWS
  mem=$(grep '^peak memory of the gpx export' "$out" || true)
  if [ -n "$mem" ]; then
    ours_kb=$(echo "$mem" | sed -E 's/.*ours ([0-9]+) KB.*/\1/')
    peer_kb=$(echo "$mem" | sed -E 's/.*gpsbabel ([0-9]+) KB.*/\1/')
    row "kerbsentry-ov2, $pois POIs" "dump gpx, peak memory" "$ours_kb KB" "gpsbabel gpx" \
      "$peer_kb KB" "$(ratio "$ours_kb" "$peer_kb")" "< 50 MB"
  fi
}

# The scripts: the ones known here are read into rows; any other is run and its last lines kept.
for script in bench/*.sh; do
  name=$(basename "$script" .sh)
  case $name in
    report | drive_cpu) ;;
    ov2_vs_gpsbabel)
      # At a million POIs and at ten million, where a reader's own cost shows against cat's.
      for size in "${sizes[@]}"; do
        POIS=$size run_script "$name" || continue
        ov2_rows "$work/$name.out"
      done
      ;;
    osm_vs_osmium)
      RUNS=$reps run_script "$name" "$build" || continue
      # One block a file: its name and nodes, then osmium's and our time and peak memory.
      awk '/^file /{ f = $2; sub(/:$/, "", f); for (i = 1; i <= NF; i++) if ($i == "nodes,") n = $(i - 1) }
           /osmium tags-filter/{ os = $3; om = $5 }
           /^  kerbsentry-osm/{ ks = $2; km = $4
             w = "OpenStreetMap cameras to overlays, " f " (" n " nodes)"
             printf "%s\tkerbsentry-osm\t%s s\tosmium tags-filter\t%s s\t%.3g\t<= 2\n", w, ks, os, (os > 0 ? ks / os : 0)
             printf "%s\tpeak memory\t%s MB\tosmium tags-filter\t%s MB\t%.3g\t< 1024 MB\n", w, km, om, (om > 0 ? km / om : 0) }' \
        "$work/$name.out" >>"$rows"
      ;;
    navsim_roundtrip)
      run_script "$name" "$build" || continue
      out=$work/$name.out
      m=$(awk '/^NavGetCurrentPosition:/{ print $3 }' "$out")
      p=$(awk '/^NavGetCurrentPosition:/{ print $6 }' "$out")
      u=$(awk '/^unpaused marker polling:/{ print $5 }' "$out")
      f=$(awk '/^polling floor/{ print $(NF - 1) }' "$out")
      row "navigator round trip (navsim)" "median" "$m ms" "polling floor" "$f ms" \
        "$(ratio "$m" "$f")" "-"
      row "navigator round trip (navsim)" "p99" "$p ms" "polling floor" "$f ms" \
        "$(ratio "$p" "$f")" "-"
      row "navigator round trip (navsim)" "median, unpaused polling" "$u ms" "polling floor" \
        "$f ms" "$(ratio "$u" "$f")" "-"
      ;;
    navit_link)
      [ "$quick" = 1 ] && continue
      run_script "$name" "$build" "$drive_seconds" || continue
      out=$work/$name.out
      m=$(awk '/^NavGetCurrentPosition:/{ print $3 }' "$out")
      p=$(awk '/^NavGetCurrentPosition:/{ print $6 }' "$out")
      f=$(awk '/^polling floor/{ print $(NF - 1) }' "$out")
      link_cpu=$(sed -n -E 's/^cpu_per_hour link=([0-9.]+).*/\1/p' "$out")
      row "navigator round trip (Navit through the link)" "median" "$m ms" "goal" "25 ms" \
        "$(ratio "$m" 25)" "<= 1"
      row "navigator round trip (Navit through the link)" "p99" "$p ms" "polling floor" \
        "$f ms" "$(ratio "$p" "$f")" "-"
      ;;
    startup_bench)
      for size in "${sizes[@]}"; do
        run_script "$name" "$build" "$((reps + 2))" "$size" || continue
        out=$work/$name.out
        label="start-up to the main menu, $(echo "$size" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta') POIs"
        s=$(awk '/^median:/{ print $2 }' "$out")
        rss=$(awk '/^RSS at the main menu, median:/{ print $(NF - 1) }' "$out")
        poiset=$(grep -o 'poi set=[0-9]*' "$out" | tail -1 | cut -d= -f2)
        catalogue=$(grep -o 'catalogue=[0-9]*' "$out" | tail -1 | cut -d= -f2)
        goal="-"
        [ "$size" = 10000000 ] && goal="< 1000 ms"
        row "$label" "median" "$s ms" "goal" "1000 ms" "$(ratio "$s" 1000)" "$goal"
        row "$label" "loading the POI set (last run)" "$((poiset - catalogue)) ms" \
          "whole start-up" "$s ms" "$(ratio "$((poiset - catalogue))" "$s")" "-"
        rss_goal="-"
        [ "$size" = 10000000 ] && rss_goal="< 200 MiB"
        row "$label" "RSS at the main menu" "$rss MiB" "goal" "200 MiB" "$(ratio "$rss" 200)" \
          "$rss_goal"
      done
      ;;
    screens_sound_latency)
      [ "$quick" = 1 ] && continue
      run_script "$name" || continue
      out=$work/$name.out
      line=$(grep '^answer to sound start' "$out")
      median=$(echo "$line" | awk '{ for (i = 1; i <= NF; i++) if ($i == "median") print $(i + 1) }')
      max=$(echo "$line" | awk '{ for (i = 1; i <= NF; i++) if ($i == "max") print $(i + 1) }')
      sounds=$(awk '/^sounds:/{ print $2 }' "$out")
      row "navigator answer to warning sound ($sounds sounds)" "median" "$median ms" \
        "polling floor" "5 ms" "$(ratio "$median" 5)" "-"
      row "navigator answer to warning sound ($sounds sounds)" "max" "$max ms" \
        "polling floor" "5 ms" "$(ratio "$max" 5)" "-"
      ;;
    bench_sync)
      run_script "$name" "$build" "$reps" || continue
      # "WORK:  ours M [A-B] s  peer M [A-B] s  ratio M [A-B] (N pairs)", curl as the peer.
      grep ':  ours ' "$work/$name.out" | while IFS= read -r line; do
        o=$(echo "$line" | sed -E 's/.* ours ([^ ]+ \[[^]]*\]) s .*/\1/')
        p=$(echo "$line" | sed -E 's/.* peer ([^ ]+ \[[^]]*\]) s .*/\1/')
        r=$(echo "$line" | sed -E 's/.* ratio ([^ ]+ \[[^]]*\]).*/\1/')
        row "${line%%:  ours *}" "bench_sync" "$o s" "curl" "$p s" "$r" "<= 2"
      done
      ;;
    *)
      run_script "$name" "$build" || continue
      tail -3 "$work/$name.out" | while IFS= read -r line; do
        row "$name" "$(echo "$line" | tr '\t' ' ')" "-" "-" "-" "-" "-"
      done
      ;;
  esac
done

# The warning quality on the recorded car traces: shares and counts, not times, so a table of
# its own below the other.
quality=$work/warning_quality.md
note "running bench/warning_quality/run.sh $build"
if ! bash bench/warning_quality/run.sh "$build" >"$quality" 2>"$work/warning_quality.err"; then
  row "warning quality on real car drives" \
    "failed: $(tail -1 "$work/warning_quality.err" | tr '\t' ' ')" "-" "-" "-" "-" "-"
  : >"$quality"
fi

if ! ls "$build"/bench/bench_sync* >/dev/null 2>&1; then
  row "synchronisation transfers" "no bench_sync in this build" "-" "curl" "-" "-" "-"
fi

# The day's drive of the load test: the drive tool's memory after the first hour and at the end.
load=$build/tests/integration/load/integration_load
if [ -x "$load" ]; then
  note "running $load"
  if "$load" >"$work/load.out" 2>&1; then
    line=$(grep '^memory of kerbsentry-drive' "$work/load.out")
    hour=$(echo "$line" | sed -E 's/.* ([0-9]+) KiB after an hour.*/\1/')
    last=$(echo "$line" | sed -E 's/.* ([0-9]+) KiB at the last;.*/\1/')
    ticks=$(echo "$line" | sed -E 's/.* over ([0-9]+) ticks.*/\1/')
    row "a day's drive past 1,000,000 POIs ($ticks ticks)" "VmRSS at the last warning" \
      "$last KiB" "VmRSS after an hour" "$hour KiB" "$(ratio "$last" "$hour")" "1"
  else
    row "a day's drive past 1,000,000 POIs" "load test failed" "-" "-" "-" "-" "-"
  fi
fi

if run_script drive_cpu "$build" "$drive_seconds"; then
  line=$(grep '^cpu_per_hour' "$work/drive_cpu.out")
  k=$(echo "$line" | sed -E 's/.*kerbsentry=([0-9.]+).*/\1/')
  n=$(echo "$line" | sed -E 's/.*navsim=([0-9.]+).*/\1/')
  row "CPU per hour of driving with navsim (${drive_seconds} s measured)" "kerbsentry" "$k s" \
    "navsim" "$n s" "$(ratio "$k" "$n")" "-"
  row "CPU per hour of driving with navsim (${drive_seconds} s measured)" "kerbsentry" "$k s" \
    "one core for an hour" "3600 s" "$(ratio "$k" 3600)" "-"
  if [ -n "${link_cpu:-}" ]; then
    row "CPU per hour of driving (${drive_seconds} s measured)" "the Navit link" "$link_cpu s" \
      "navsim" "$n s" "$(ratio "$link_cpu" "$n")" "<= 1"
  fi
fi

# navsim with a million POIs around the demo route beside kerbsentry: the map draws only the
# POIs in view, from its index.
if [ "$quick" != 1 ]; then
  perl -e '
    binmode STDOUT;
    for my $i (0 .. 999999) {
      print pack("CVl<l<", 2, 15, 800000 + ($i * 37) % 100000, 4686000 + ($i * 53) % 100000), " \0";
    }' >"$work/million.ov2"
  if OVERLAY=$work/million.ov2 run_script drive_cpu "$build" "$drive_seconds"; then
    line=$(grep '^cpu_per_hour' "$work/drive_cpu.out")
    k=$(echo "$line" | sed -E 's/.*kerbsentry=([0-9.]+).*/\1/')
    n=$(echo "$line" | sed -E 's/.*navsim=([0-9.]+).*/\1/')
    row "CPU per hour of driving, a 1,000,000-POI overlay in view (${drive_seconds} s)" "navsim" \
      "$n s" "kerbsentry" "$k s" "$(ratio "$n" "$k")" "<= 2"
  fi
fi

load_end=$(cut -d' ' -f1 /proc/loadavg)
note "load average at the end: $load_end ($cores cores)"
if busy "$load_start" || busy "$load_end"; then
  note "WARNING: the machine was busy (load average $load_start at the start, $load_end at the" \
    "end): measure again on a quiet machine before trusting these figures"
fi
cpu=$(awk -F': ' '/^model name/{ print $2; exit }' /proc/cpuinfo)
cpu="$cpu, $cores cores, load average $load_start at the start and $load_end at the end"
commit=$(git rev-parse --short HEAD 2>/dev/null || echo "?")
python3 - "$rows" "$readme" "$cpu" "$commit" "$reps" "$quality" <<'PY'
import datetime, re, sys
rows_path, write_readme, cpu, commit, reps, quality_path = sys.argv[1:7]
quality = open(quality_path).read().strip()
rows = [line.rstrip("\n").split("\t") for line in open(rows_path) if line.strip()]
head = ["what", "measure", "ours", "peer", "peer's", "ours / peer", "goal"]

widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
for r in [head] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())

if quality:
    print()
    print(quality)

date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
cell = lambda c: c.replace("|", "\\|")
md = [f"Measured on {date} at commit {commit}: {cpu}; medians of {reps} "
      "repetitions where a benchmark repeats, [min-max] where ours and the peer ran in turn "
      "(the ratio then taken pair by pair). A ratio below 1 is faster than the peer.", "",
      "| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
md += ["| " + " | ".join(cell(c) for c in r) + " |" for r in rows]
if write_readme == "1":
    begin, end = "<!-- benchmark report: begin -->", "<!-- benchmark report: end -->"
    text = open("docs/performance.md").read()
    block = begin + "\n" + "\n".join(md) + "\n" + end
    if begin in text and end in text:
        text = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda _: block, text,
                      flags=re.S)
    else:
        text = text.rstrip("\n") + "\n\n## Performance\n\n" + block + "\n"
    open("docs/performance.md", "w").write(text)
    print("docs/performance.md: the report updated", file=sys.stderr)
    # The warning-quality table, whole in the report and its summary in the README's driver
    # aids, where a driver decides whether to turn them on.
    begin, end = "<!-- warning quality: begin -->", "<!-- warning quality: end -->"
    summary = quality.split("\n\n")[0] if quality else ""
    for path, table in (("docs/performance.md", quality), ("README.md", summary)):
        text = open(path).read()
        if table and begin in text and end in text:
            block = (begin + "\n" + f"Measured on {date} at commit {commit}.\n\n" + table +
                     "\n" + end)
            text = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda _: block, text,
                          flags=re.S)
            open(path, "w").write(text)
            print(f"{path}: the warning-quality table updated", file=sys.stderr)
PY
