#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each (default 60) on a copy of its seed
# corpus, up to six side by side, and prints a table: runs, executions per second, crashes.
# Builds the targets with clang into build-fuzz first. A crash's input is kept in
# build-fuzz/fuzz-artifacts/<target>/ and the exit status is 1.
# Usage: fuzz/run.sh [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: fuzz/run.sh [SECONDS [TARGET...]]" >&2; exit 2 ;;
esac
shift || true
wanted=("$@")

# target  corpus  extra options
all=(
  "fuzz_overlay_reader  overlay  "
  "fuzz_registry_text   registry "
  "fuzz_nav_answer      nav      -max_len=8192"
  "fuzz_language_module lang     "
  "fuzz_navsim_gpx      gpx      "
  "fuzz_navsim_nmea     nmea     "
  "fuzz_recorded_log    recorded_log -max_len=400"
  "fuzz_service_reply   service  -max_len=65536 -timeout=180"
  "fuzz_base64          base64   "
)

targets=()
for t in "${all[@]}"; do
  read -r name _ <<<"$t"
  if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $name "* ]]; then
    targets+=("$t")
  fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz/run.sh: no such target: ${wanted[*]}" >&2
  exit 2
fi

build=build-fuzz
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKERBSENTRY_FUZZ=ON -DKERBSENTRY_SANITIZE=ON \
  -DKERBSENTRY_CORE_ONLY=ON -DKERBSENTRY_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=()
for t in "${targets[@]}"; do
  read -r name _ <<<"$t"
  names+=("$name")
done
cmake --build "$build" -j "$jobs" --target "${names[@]}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One target on its own copy of the corpus; its exit status goes to $work/NAME.status.
run_one() {  # name corpus options
  local name=$1 corpus=$2 options=$3
  local artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$artifacts" "$work/$name"
  cp -r "fuzz/corpus/$corpus/." "$work/$name/"
  local log="$work/$name.log"
  touch "$log.start"
  local status=0
  # shellcheck disable=SC2086
  "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" $options "$work/$name" >"$log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

# Each target is one process on one core: as many run side by side as the build uses jobs.
for t in "${targets[@]}"; do
  read -r name corpus options <<<"$t"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_one "$name" "$corpus" "$options" &
done
wait

failed=0
rows=()
for t in "${targets[@]}"; do
  read -r name _ <<<"$t"
  artifacts="$build/fuzz-artifacts/$name"
  log="$work/$name.log"
  status=$(cat "$work/$name.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -newer "$log.start" 2>/dev/null | wc -l || true)
  if [ "$status" -ne 0 ]; then
    failed=1
    [ "$crashes" -eq 0 ] && crashes=1
    echo "== $name failed (exit $status); the end of its log:" >&2
    tail -n 40 "$log" >&2
  fi
  rows+=("$(printf '%-22s %12s %10s %8s' "$name" "${runs:-?}" "${speed:-?}" "$crashes")")
done

printf '%-22s %12s %10s %8s\n' "target ($seconds s each)" "runs" "exec/s" "crashes"
printf '%s\n' "${rows[@]}"
exit "$failed"
