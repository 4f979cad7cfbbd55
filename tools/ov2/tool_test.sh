#!/usr/bin/env bash
# kerbsentry-ov2 against the sample overlay: output, exit status for damage and a missing file.
set -euo pipefail
tool=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ "$("$tool" count "$data/sample.ov2")" = 12 ]
[ "$("$tool" dump "$data/sample.ov2" | head -1)" = "854169 4737689" ]
[ "$("$tool" bbox "$data/sample.ov2")" = "-7400593 -3386881 15121530 5150735" ]

# Damage after the sample's POIs: they are still printed, the status is 1, stderr says why.
{ cat "$data/sample.ov2"; printf '\x09\x0f\x00\x00\x00'; } >"$work/damaged.ov2"
set +e
"$tool" dump "$work/damaged.ov2" >"$work/out" 2>"$work/err"
status=$?
set -e
[ "$status" = 1 ]
[ "$(wc -l <"$work/out")" = 12 ]
grep -q "contains data Kerbsentry can not handle" "$work/err"

set +e
"$tool" count "$work/missing.ov2" 2>/dev/null
status=$?
set -e
[ "$status" = 2 ]
"$tool" --help | grep -q "usage: kerbsentry-ov2 dump FILE"
echo ok
