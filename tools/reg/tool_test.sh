#!/usr/bin/env bash
# kerbsentry-reg: import, export, a malformed file that changes nothing, owner-only database.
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
echo ok
