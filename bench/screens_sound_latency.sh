#!/usr/bin/env bash
# How long after navsim writes a position answer the warning sound is started: navsim (with
# --verbose, which reports each call just before writing its answer) and kerbsentry (--trace,
# whose "sound" line is written as PlaySoundFile is called) run on a private Xvfb, both streams
# are stamped by one clock as they arrive, and each sound is measured from the last position
# answer before it. Run by hand after a build: bench/screens_sound_latency.sh [SECONDS]
# (default 230 s: the demo route at twice real time).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/device.sh
seconds=${1:-230}
build=build
work=$(mktemp -d /tmp/ks-sound-latency.XXXXXX)
pids=()
trap ks_stop_pids EXIT  # the logs stay in $work, named at the end
ks_built_demo screens_sound_latency "$build" "$work" || exit 1
ks_start_xvfb $((500 + $$ % 300)) /dev/null || { echo "screens_sound_latency: Xvfb did not start" >&2; exit 1; }

# One clock for both streams: each line is stamped (microseconds) when it arrives.
stamp() { while IFS= read -r line; do printf '%s\t%s\n' "${EPOCHREALTIME/./}" "$line"; done; }
"$navsim" --device-root "$root" --map Demo --map-folder '\TomTom\Maps\Demo\' \
  --gpx "$data/demo/route.gpx" --speedup 2 --verbose 2> >(stamp >"$work/navsim.log") &
pids+=($!)
for _ in $(seq 100); do xdotool search --class MunichWinClass >/dev/null 2>&1 && break; sleep 0.1; done
KERBSENTRY_DATA_DIR="$data" "$kerbsentry" --device-root "$root" --trace --accept-disclaimer \
  --navigate 2> >(stamp >"$work/kerbsentry.log") &
pids+=($!)
sleep "$seconds"
ks_stop_pids
sleep 0.5

# Position answers and sounds, merged in time order.
{
  grep 'GetCurrentPositionV01' "$work/navsim.log" | awk -F'\t' '{ print $1 "\tanswer" }'
  grep '"event":"sound"' "$work/kerbsentry.log" | awk -F'\t' '{ print $1 "\tsound" }'
} | sort -n | awk -F'\t' '
  $2 == "answer" { last = $1 }
  $2 == "sound" && last { printf "%.3f\n", ($1 - last) / 1000.0 }' | sort -n >"$work/latencies.txt"
awk '{ v[NR] = $1; sum += $1 }
  END {
    if (NR == 0) { print "no sound was played"; exit 1 }
    printf "sounds: %d\nanswer to sound start, ms: min %.2f  median %.2f  mean %.2f  max %.2f\n",
      NR, v[1], v[int((NR + 1) / 2)], sum / NR, v[NR]
  }' "$work/latencies.txt"
echo "logs in $work"
