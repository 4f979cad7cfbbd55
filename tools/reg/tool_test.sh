#!/usr/bin/env bash
# kerbsentry-reg: import, export, a malformed file that changes nothing, owner-only database, and
# a key nested far too deep (written straight into the database) left out of the export.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dev="$work/device"

printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\n"DetectionInterval"=dword:000003e8\n"ProxyServer"="proxy"\n' >"$work/good.reg"
"$tool" --device-root "$dev" import "$work/good.reg"
"$tool" --device-root "$dev" export >"$work/out.reg"
grep -qx '"DetectionInterval"=dword:000003e8' "$work/out.reg"
[ "$(stat -c %a "$dev/registry.db")" = 600 ]

printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Other]\n"A"=dword:1\n"B"=dword:xyz\n' >"$work/bad.reg"
set +e
"$tool" --device-root "$dev" import "$work/bad.reg" 2>"$work/err"
status=$?
set -e
[ "$status" = 1 ]
grep -q "line 5" "$work/err"
"$tool" --device-root "$dev" export >"$work/again.reg"
cmp "$work/out.reg" "$work/again.reg"
"$tool" --help | grep -q "kerbsentry-reg \[--device-root DIR\] import FILE"
# The driver aids as the README sets them: four DWORDs of the settings key from standard input,
# shown by the export the README names, and merged without touching the other values.
printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Kerbsentry Software\Kerbsentry]' \
  '"WarningHold"=dword:0000000a' '"FixFilter"=dword:00000001' \
  '"DirectionalWarnings"=dword:00000001' '"WarnDuringDialogs"=dword:00000001' |
  "$tool" --device-root "$dev" import -
"$tool" --device-root "$dev" export |
  grep -E '^"(WarningHold|FixFilter|DirectionalWarnings|WarnDuringDialogs)"=' >"$work/aids"
printf '%s\n' '"WarningHold"=dword:0000000a' '"FixFilter"=dword:00000001' \
  '"DirectionalWarnings"=dword:00000001' '"WarnDuringDialogs"=dword:00000001' | sort >"$work/aids.want"
sort "$work/aids" | cmp - "$work/aids.want"
"$tool" --device-root "$dev" export | grep -qx '"DetectionInterval"=dword:000003e8'
# A chain of 20,000 keys, as only a damaged database holds: exported down to the depth an
# import takes, the rest left out with a message and status 1; what was exported imports again.
python3 - "$dev/registry.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
parent = 1
for i in range(20000):
    parent = db.execute("INSERT INTO keys(parent, name, folded) VALUES (?, 'k', 'k')",
                        (parent,)).lastrowid
db.commit()
PY
set +e
"$tool" --device-root "$dev" export >"$work/deep.reg" 2>"$work/err"
status=$?
set -e
[ "$status" = 1 ]
grep -q "1 key(s) nested deeper than 512 levels were left out" "$work/err"
grep -q '^\[HKEY_CURRENT_USER\(\\k\)\{512\}\]$' "$work/deep.reg"
if grep -q '^\[HKEY_CURRENT_USER\(\\k\)\{513\}\]$' "$work/deep.reg"; then exit 1; fi
grep -qx '"DetectionInterval"=dword:000003e8' "$work/deep.reg"
"$tool" --device-root "$work/device2" import "$work/deep.reg"
echo ok
