#!/usr/bin/env bash
# Round trips of GetCurrentPositionV01 against navsim (median and p99 over 1000 calls, as the
# program makes them with its 5 ms polling, and with unpaused polling), and navsim's CPU use
# while it waits for calls, headless and with its window (under Xvfb when installed).
# Usage: bench/navsim_roundtrip.sh [BUILD_DIR] [CALLS] [IDLE_SECONDS]
set -euo pipefail
build=${1:-build}
calls=${2:-1000}
idle=${3:-10}
navsim="$build/tools/navsim/navsim"
probe="$build/tools/navsim/navsim-probe"
[ -x "$navsim" ] && [ -x "$probe" ] || { echo "build navsim and navsim-probe first" >&2; exit 1; }

source "$(dirname "$0")/../scripts/lib/device.sh"
ks_scratch
root=$work

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure_idle() {  # PID LABEL
  sleep 1
  local before after
  before=$(cpu_ticks "$1")
  sleep "$idle"
  after=$(cpu_ticks "$1")
  awk -v d=$((after - before)) -v t="$ticks" -v s="$idle" -v l="$2" \
    'BEGIN { printf "navsim idle CPU, %s: %.2f%% of one core over %d s\n", l, 100 * d / t / s, s }'
}

env -u DISPLAY "$navsim" --device-root "$root" --headless --straight 11.5,48.1,90,72 2>/dev/null &
pids+=($!)
sleep 0.3
"$probe" --device-root "$root" --calls "$calls"
measure_idle "${pids[-1]}" "headless, straight drive"

if command -v Xvfb >/dev/null && ks_start_xvfb $((300 + $$ % 500)) /dev/null; then
  kill "${pids[0]}" 2>/dev/null || true
  "$navsim" --device-root "$root" --straight 11.5,48.1,90,72 2>/dev/null &
  pids+=($!)
  measure_idle "${pids[-1]}" "with its window, car moving (5 redraws a second)"
  kill "${pids[-1]}" 2>/dev/null || true
  "$navsim" --device-root "$root" --straight 11.5,48.1,90,0 2>/dev/null &
  pids+=($!)
  measure_idle "${pids[-1]}" "with its window, car standing"
fi
