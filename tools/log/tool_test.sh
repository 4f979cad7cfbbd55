#!/usr/bin/env bash
# kerbsentry-log on a temporary device root: add and list, the map in use as the default
# folder, check of a sound, a damaged and a missing log, the damaged log kept aside, a folder in
# the log's place left alone, a link in place of a temporary file not followed, and two writers
# at once keeping every entry.
set -euo pipefail
tool=$1
reg=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
map="$root/TomTom/Maps/Demo"
mkdir -p "$map"
log() { "$tool" --device-root "$root" "$@"; }
status() { set +e; "$@" >"$root/out" 2>"$root/err"; echo $? >"$root/status"; set -e; cat "$root/status"; }

# No map in use yet: the folder must be given.
[ "$(status log list)" = 1 ]
grep -q "kerbsentry-log: LastUsedMap: " "$root/err"

printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Kerbsentry Software\Kerbsentry\LastUsedMap]' \
  '"Name"="Demo"' '"Path"="\\TomTom\\Maps\\Demo\\"' >"$root/map.reg"
"$reg" --device-root "$root" import "$root/map.reg"

log add --action 1 --type 101 850000 4700000
log add --action=2 --type=7 -- -850001 -4700001
log --folder '\TomTom\Maps\Demo\' add --action 1 --type 0 -1 2
[ "$(stat -c %s "$map/Kerbsentry.OVS")" = 144 ]
log list >"$root/list"
[ "$(wc -l <"$root/list")" = 3 ]
line='^\{"time":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}",'
grep -Eq "$line\"action\":1,\"typeID\":101,\"longitude\":850000,\"latitude\":4700000\}$" <(sed -n 1p "$root/list")
grep -Eq "$line\"action\":2,\"typeID\":7,\"longitude\":-850001,\"latitude\":-4700001\}$" <(sed -n 2p "$root/list")
grep -Eq "$line\"action\":1,\"typeID\":0,\"longitude\":-1,\"latitude\":2\}$" <(sed -n 3p "$root/list")
[ "$(status log check)" = 0 ]

# One changed byte: the log fails its checksum; the next add keeps it aside.
cp "$map/Kerbsentry.OVS" "$root/good"
printf '\x55' | dd of="$map/Kerbsentry.OVS" bs=1 seek=30 conv=notrunc status=none
[ "$(status log check)" = 1 ]
grep -q "Kerbsentry.OVS: the log fails its checksum" "$root/err"
[ "$(status log list)" = 1 ]
[ ! -s "$root/out" ]
cp "$map/Kerbsentry.OVS" "$root/damaged"
log add --action 1 --type 5 10 20 2>"$root/err"
grep -q "kept as .*Kerbsentry.OVS.damaged" "$root/err"
cmp "$map/Kerbsentry.OVS.damaged" "$root/damaged"
[ "$(log list | wc -l)" = 1 ]

# A missing log cannot be opened; lists as empty.
[ "$(status log --folder '\TomTom\Maps\Other' check)" = 2 ]
grep -q 'kerbsentry-log: \\TomTom\\Maps\\Other\\Kerbsentry.OVS: cannot be opened' "$root/err"
[ "$(status log --folder '\TomTom\Maps\Other' list)" = 0 ]
[ ! -s "$root/out" ]

# A folder where the log belongs is no damaged log: it stays, and the add says why it failed.
mkdir -p "$root/TomTom/Maps/Folder/Kerbsentry.OVS/inside"
[ "$(status log --folder '\TomTom\Maps\Folder' add --action 1 --type 5 10 20)" = 1 ]
grep -q "Kerbsentry.OVS: is a folder, not a log; nothing was written" "$root/err"
[ -d "$root/TomTom/Maps/Folder/Kerbsentry.OVS/inside" ]
[ -z "$(ls "$root/TomTom/Maps/Folder" | grep -v '^Kerbsentry.OVS\(.lock\)\?$' || true)" ]

# Links in place of the log's temporary file (the old fixed name) lead nowhere.
mkdir -p "$root/TomTom/Maps/Linked"
printf 'keep' >"$root/outside"
ln -s "$root/outside" "$root/TomTom/Maps/Linked/Kerbsentry.OVS.new"
log --folder '\TomTom\Maps\Linked' add --action 1 --type 5 10 20
[ "$(cat "$root/outside")" = keep ]
[ -f "$root/TomTom/Maps/Linked/Kerbsentry.OVS" ] && [ ! -L "$root/TomTom/Maps/Linked/Kerbsentry.OVS" ]

# Two writers at once, 50 entries each: all 100 kept, none failed.
mkdir -p "$root/TomTom/Maps/Busy"
writer() {
  for i in $(seq 1 50); do
    log --folder '\TomTom\Maps\Busy' add --action 1 --type "$1" "$i" 20 || echo fail
  done
}
writer 1 >"$root/w1" 2>&1 &
writer 2 >"$root/w2" 2>&1 &
wait
[ ! -s "$root/w1" ] && [ ! -s "$root/w2" ]
[ "$(log --folder '\TomTom\Maps\Busy' check)" = "100 entries" ]
[ "$(log --folder '\TomTom\Maps\Busy' list | sort -u | wc -l)" = 100 ]

# Usage.
[ "$(status log add --action 3 --type 1 1 2)" = 2 ]
[ "$(status log add --action 1 1 2)" = 2 ]
[ "$(status log frobnicate)" = 2 ]
[ "$(status "$tool" --help)" = 0 ]
grep -q "1/100000 degree" "$root/out"
[ "$(status "$tool" --version)" = 0 ]
echo ok
