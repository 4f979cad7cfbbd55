#!/usr/bin/env bash
# Runs every unit binary of a build whole, once, in a shuffled order: ctest runs each case in a
# process of its own, so a test that leans on what an earlier one left behind passes there and
# fails here. Prints a line per binary, and a failing binary's output with its seed.
# Usage: scripts/unit_whole.sh [BUILD_DIR] [GTEST_OPTION...]  (BUILD_DIR below the source tree
# or absolute, default build/; the options go to every binary, e.g. --gtest_repeat=3)
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
binaries=()
for b in "$build"/tests/unit/*/unit_*; do
  [ -f "$b" ] && [ -x "$b" ] && binaries+=("$b")
done
if [ ${#binaries[@]} -eq 0 ]; then
  echo "scripts/unit_whole.sh: no unit binaries in $build/tests/unit/" >&2
  exit 2
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
for b in "${binaries[@]}"; do
  start=$SECONDS
  status=0
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$b" --gtest_shuffle "$@" >"$log" 2>&1 || status=$?
  tests=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "$(basename "$b"): ${tests:-?} tests passed whole ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    seed=$(sed -n "s/^Note: Randomizing tests' orders with a seed of \([0-9]*\).*/\1/p" "$log" |
           tail -n 1)
    echo "$(basename "$b"): FAILED whole (exit $status); again in the same order:" \
         "$b --gtest_shuffle --gtest_random_seed=${seed:-?}"
    grep -E '^\[  FAILED  \]|Failure$|^[^[].*(rror|ault)' "$log" | head -n 40
  fi
done
echo "$((${#binaries[@]} - failed)) of ${#binaries[@]} unit binaries passed whole"
[ "$failed" -eq 0 ]
