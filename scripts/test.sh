#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build (warnings are errors)
# with every unit binary run whole in a shuffled order and then all tests one by one under
# ctest, and, beside those tests, a build under the address and undefined-behaviour sanitizers
# with its unit binaries run the same two ways, then every fuzz target for 20 seconds. Each
# phase says when it starts; the side checks' output follows once the normal tests are done.
# Usage: scripts/test.sh [--quick]  (--quick skips the sanitizer build and the fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."

phase() { echo "== $(date +%H:%M:%S) $*"; }

phase "installing what is missing"
bash scripts/install-deps.sh

jobs=$(nproc)
phase "configuring and building build/"
cmake -S . -B build -G Ninja -DKERBSENTRY_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

# The drives of the normal build's tests mostly wait for navsim's clock: the sanitizer build,
# its unit tests and the fuzzing use those idle processors alongside, and report at the end.
checks_pid=""
checks_log=$(mktemp)
trap 'rm -f "$checks_log"' EXIT
if [ "${1:-}" != "--quick" ]; then
  phase "starting the sanitizer build and the fuzzing alongside (shown after the tests)"
  (
    set -e
    renice -n 10 -p "$BASHPID" >/dev/null  # the timed drives come first
    phase "sanitizer build: configuring and building build-sanitize/"
    CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DKERBSENTRY_WERROR=ON \
      -DKERBSENTRY_SANITIZE=ON -DKERBSENTRY_CORE_ONLY=ON -DKERBSENTRY_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build build-sanitize -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
    failed=0
    phase "sanitizer build: every unit binary whole, shuffled"
    bash scripts/unit_whole.sh build-sanitize || failed=1
    phase "sanitizer build: the unit tests one by one"
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L unit --timeout 300 || failed=1
    phase "fuzzing every target for 20 seconds"
    bash fuzz/run.sh 20 || failed=1
    exit "$failed"
  ) >"$checks_log" 2>&1 &
  checks_pid=$!
fi

status=0
phase "every unit binary whole, shuffled"
bash scripts/unit_whole.sh build || status=$?
phase "every test one by one (ctest)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=$?

if [ -n "$checks_pid" ]; then
  phase "the sanitizer build, its unit tests and the fuzzing (as far as they are, then as they go):"
  # What the side checks wrote so far, then each line as it comes until they end.
  tail -n +1 -f --pid="$checks_pid" "$checks_log"
  checks=0
  wait "$checks_pid" || checks=$?
  [ "$checks" -eq 0 ] || status=$checks
fi
phase "done: $([ "$status" -eq 0 ] && echo "every check passed" || echo "failures above (exit $status)")"
exit "$status"
