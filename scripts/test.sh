#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build (warnings are errors)
# with all tests and, beside those tests, a build under the address and undefined-behaviour
# sanitizers with the unit tests, then every fuzz target for 20 seconds.
# Usage: scripts/test.sh [--quick]  (--quick skips the sanitizer build and the fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DKERBSENTRY_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

# The drives of the normal build's tests mostly wait for navsim's clock: the sanitizer build,
# its unit tests and the fuzzing use those idle processors alongside, and report at the end.
checks_pid=""
checks_log=$(mktemp)
trap 'rm -f "$checks_log"' EXIT
if [ "${1:-}" != "--quick" ]; then
  (
    set -e
    renice -n 10 -p "$BASHPID" >/dev/null  # the timed drives come first
    CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DKERBSENTRY_WERROR=ON \
      -DKERBSENTRY_SANITIZE=ON -DKERBSENTRY_CORE_ONLY=ON -DKERBSENTRY_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build-sanitize -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L unit --timeout 300
    bash fuzz/run.sh 20
  ) >"$checks_log" 2>&1 &
  checks_pid=$!
fi

status=0
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=$?

if [ -n "$checks_pid" ]; then
  checks=0
  wait "$checks_pid" || checks=$?
  echo "== the sanitizer build, its unit tests and the fuzzing:"
  cat "$checks_log"
  [ "$checks" -eq 0 ] || status=$checks
fi
exit "$status"
