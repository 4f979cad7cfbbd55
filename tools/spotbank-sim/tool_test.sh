#!/usr/bin/env bash
# spotbank-sim's command line: help, version, exit status and messages for bad seeds, faults,
# options and a port in use; a stop by SIGTERM.
set -euo pipefail
sim=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --help >"$work/help"
grep -q "account  EMAIL CODE" "$work/help"
grep -q "1/100000 degree" "$work/help"
"$sim" --version | grep -q "^spotbank-sim "

status() { set +e; "$@" >"$work/out" 2>"$work/err"; echo $?; set -e; }

printf 'country 1 Germany\ncountry one Spain\n' >"$work/bad.seed"
[ "$(status "$sim" --seed "$work/bad.seed")" = 1 ]
grep -qx "spotbank-sim: $work/bad.seed: line 2: 'one' is no whole number" "$work/err"
[ "$(status "$sim" --seed "$work/missing.seed")" = 1 ]
grep -q "missing.seed: cannot read the file" "$work/err"
[ "$(status "$sim" --fault explode)" = 2 ]
grep -q "unknown fault 'explode'" "$work/err"
[ "$(status "$sim" --cert "$work/c.pem")" = 2 ]
[ "$(status "$sim" --port 70000)" = 2 ]
[ "$(status "$sim" --colour)" = 2 ]

# A running one: its port in the file, the seed loaded; a second on that port fails.
"$sim" --seed "$here/example.seed" --port-file "$work/port" >"$work/run.out" 2>&1 &
pid=$!
for _ in $(seq 1 200); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
grep -qx "spotbank-sim: listening on http://127.0.0.1:$port" "$work/run.out"
[ "$(status "$sim" --port "$port")" = 1 ]
grep -q "cannot listen on 127.0.0.1:$port" "$work/err"
kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
! kill -0 "$pid" 2>/dev/null
wait "$pid"
pid=""
echo ok
