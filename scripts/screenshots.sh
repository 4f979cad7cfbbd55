#!/usr/bin/env bash
# Pictures of the device screen as a driver sees it: the program runs on a temporary device
# root in a hidden Xvfb of 480 x 640 and this script taps its way through it, saving a PNG of
# the disclaimer, the main menu, the settings menu with its pages (the driver aids too), the
# overlay property sheet, the About box, the file chooser, the recording dialogs and the warning
# windows over the navigator (navsim driving the demo route), then, in a second start, the
# recorded POI's with their properties and the choice of overlay, the account validated against
# spotbank-sim and the Synchronize dialog with the progress window of a refresh.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: scripts/screenshots.sh [--lang N] [--out DIR] [--build DIR] [--scale N]

  --lang N     the program's language: 9 English (default), 7 German, 12 French, 16 Italian,
               19 Dutch
  --out DIR    where the pictures go (default build/screenshots/<lang>)
  --build DIR  the build folder (default build)
  --scale N    the screen scale instead of the one of the 480 x 640 screen (2)
EOF
}

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/device.sh"
lang=9
out=""
bin="$repo/build"
scale=""
while [ $# -gt 0 ]; do
  case "$1" in
    --lang) lang=${2:?}; shift 2 ;;
    --lang=*) lang=${1#*=}; shift ;;
    --out) out=${2:?}; shift 2 ;;
    --out=*) out=${1#*=}; shift ;;
    --build) bin=${2:?}; shift 2 ;;
    --build=*) bin=${1#*=}; shift ;;
    --scale) scale=${2:?}; shift 2 ;;
    --scale=*) scale=${1#*=}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "screenshots.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$lang" in 7 | 9 | 12 | 16 | 19) ;; *) echo "screenshots.sh: --lang: $lang is not a language" >&2; exit 2 ;; esac
for tool in Xvfb xdotool import xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done

bin=$(cd "$bin" && pwd)
data="$bin/share/kerbsentry"
demo="$data/demo"
kerbsentry="$bin/tools/kerbsentry/kerbsentry"
navsim="$bin/tools/navsim/navsim"
reg="$bin/tools/reg/kerbsentry-reg"
choose="$bin/tools/tgetfile/kerbsentry-choose"
spotbank="$bin/tools/spotbank-sim/spotbank-sim"
for tool in "$kerbsentry" "$navsim" "$reg" "$spotbank"; do
  [ -x "$tool" ] || { echo "screenshots.sh: $tool: not built" >&2; exit 1; }
done
[ -n "$out" ] || out="$repo/build/screenshots/$lang"
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
root="$work/device"
pids=()
cleanup() {
  ks_stop_pids
  cp "$work"/trace.jsonl "$work"/navsim.log "$work"/spotbank.log "$out/" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- The device: the demo map, its overlays and settings, in the language asked for ----------
map_folder='\TomTom\Maps\Demo\'
ks_demo_device "$root" "$demo" beside
mkdir -p "$root/My Documents/Sounds"
cp "$data"/sounds/*.wav "$root/My Documents/Sounds/" 2>/dev/null || true
# The service stand-in on a port of its own; the first of the four buttons records.
port=$((8600 + $$ % 300))
# The list of overlays comes slowly, so that the progress window of a refresh can be seen.
"$spotbank" --seed "$repo/tools/spotbank-sim/demo.seed" --port "$port" \
  --fault slow,path=/types,ms=4000 >"$work/spotbank.log" 2>&1 &
pids+=($!)
language=$(printf '"Language"=dword:%08x' "$lang")
awk -v language="$language" -v service="\"ServiceAddress\"=\"http://127.0.0.1:$port\"" '
  /^"Language"=dword:/ { print language; print "\"RecordingHotkey\"=dword:000000c1"; print service; next }
  { print }' "$demo/registry.reg" >"$work/registry.reg"
"$reg" --device-root "$root" import "$work/registry.reg"

# --- The screen -------------------------------------------------------------------------------
ks_start_xvfb $((60 + $$ % 30)) "$work/xvfb.log" || { echo "screenshots.sh: Xvfb did not start" >&2; exit 1; }
export KERBSENTRY_DATA_DIR="$data"

shot() {  # name
  sleep 0.8  # painted
  import -display "$DISPLAY" -window root "$out/$1.png"
  echo "$out/$1.png"
}
# A tap at a point of the 240 x 320 layouts, on the scaled screen.
s=${scale:-2}
tap() {  # x y
  xdotool mousemove $(($1 * s)) $(($2 * s)) click 1
}
wait_trace() {  # pattern [seconds]
  local i
  for i in $(seq $((${2:-10} * 10))); do
    grep -q "$1" "$work/trace.jsonl" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "screenshots.sh: no \"$1\" in the program's trace" >&2
  return 1
}

# --- The chooser first, on its own: the program would need an overlay page to open it --------
if [ -x "$choose" ]; then
  "$choose" --device-root "$root" --folder '\My Documents\Sounds' ${scale:+--scale "$scale"} \
    >"$work/choose.out" 2>&1 &
  chooser=$!
  pids+=($chooser)
  sleep 1.5
  shot chooser
  kill "$chooser" 2>/dev/null || true
fi

# --- The program: disclaimer, main menu, settings menu ----------------------------------------
# The navigator first, so that the program's screens open above its map.
"$navsim" --device-root "$root" --map Demo --map-folder "$map_folder" --gpx "$demo/route.gpx" \
  --speedup 2 --geometry 480x640+0+0 >"$work/navsim.log" 2>&1 &
navigator=$!
pids+=($navigator)
sleep 1
"$kerbsentry" --device-root "$root" --trace ${scale:+--scale "$scale"} 2>"$work/trace.jsonl" &
program=$!
pids+=($program)
sleep 2
shot disclaimer
# The check box sits under the third paragraph, higher where the paragraphs take fewer lines;
# Done is in the title strip's right end.
case "$lang" in 16) accept_y=279 ;; *) accept_y=299 ;; esac
tap 9 "$accept_y"
sleep 0.3
tap 218 13
wait_trace '"main menu"'
shot main-menu
tap 178 84  # Settings, right column top
sleep 1
shot settings-menu

# --- The settings pages, each left with Done (in the title strip) -----------------------------
# Settings menu: General, International, Overlay settings in the left column; Internet,
# Synchronization and Back in the right one; Driver aids in the row below.
done_button() { tap 218 13; sleep 0.5; }
tap 60 85
shot general-settings
done_button
tap 60 133
shot international-settings
done_button
tap 60 182
sleep 0.5
shot overlay-settings
tap 60 76   # the first category of the tree
tap 50 292  # Properties
sleep 0.5
# The page buttons: two columns at the bottom, Cancel in the cell after the last page.
page_button() {  # index of the page: 0 to 3 (four pages: two rows, Cancel on a third)
  tap $((61 + $1 % 2 * 118)) $((258 + $1 / 2 * 24))
  sleep 0.3
}
page=0
for name in detection first-warning speed-warning last-warning; do
  page_button $page
  shot "properties-$name"
  page=$((page + 1))
done
tap 179 306  # Cancel: nothing confirmed, Done writes nothing
sleep 0.5
done_button
tap 178 85
shot internet-settings
done_button
tap 178 133  # only while no account is stored
shot sync-settings
done_button
tap 60 231   # Driver aids, alone in the row below the left column
shot driver-aids
done_button
tap 178 182  # Back, right column bottom
sleep 0.5
tap 178 133  # About, right column middle
shot about
xdotool key Return
sleep 0.5

# --- The warning windows over navsim ----------------------------------------------------------
# The route again from its start, faster: one navigator only, so the first one ends first.
kill "$navigator" 2>/dev/null || true
wait "$navigator" 2>/dev/null || true
"$navsim" --device-root "$root" --map Demo --map-folder "$map_folder" --gpx "$demo/route.gpx" \
  --speedup 4 --geometry 480x640+0+0 >"$work/navsim.log" 2>&1 &
pids+=($!)
sleep 1
# Without a window manager the navigator's new window lies over the menu: bring the menu back.
xdotool search --onlyvisible --name '^Kerbsentry$' windowraise >/dev/null 2>&1 || true
sleep 0.3
tap 60 84  # Navigate, left column top

# --- The recording dialogs, over the moving map -----------------------------------------------
# The 2 x 2 choices above a bottom row of Exit (left half) and More (right half).
record_button() { xdotool key super+XF86Launch5; }

next_dialog() {  # template

  local i
  for i in $(seq 100); do
    [ "$(grep -c "\"template\":$1" "$work/trace.jsonl" 2>/dev/null)" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  echo "screenshots.sh: the dialog $1 did not open" >&2
  return 1
}
sleep 3
record_button
if next_dialog 158 1; then
  shot poi-type
  tap 180 290  # More
  next_dialog 185 1 && shot overlay-browser
  tap 60 290   # Back, out of the browser
  sleep 0.5
fi
record_button
if next_dialog 158 2; then
  tap 60 85    # Speed camera
  next_dialog 170 1 && shot speed-limit
  tap 200 65   # 50, the third sign of the first row
  sleep 0.5
fi
record_button
if next_dialog 158 3; then
  tap 180 200  # Remove false POI
  next_dialog 189 1 && shot confirm
  tap 60 290   # No (or Ok): keep it
  sleep 0.5
fi
if wait_trace '"window":"info"' 120; then
  sleep 1
  shot warning
fi
if wait_trace '"window":"section"' 120; then
  sleep 1
  shot section
fi

# --- A second start: the recorded POI's, the account and the Synchronize dialog ---------------
# The menu of the running program is a reopened one without Synchronize: start afresh.
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
xdotool search --onlyvisible --name '^Kerbsentry$' windowraise >/dev/null 2>&1 || true
"$kerbsentry" --device-root "$root" --trace ${scale:+--scale "$scale"} 2>>"$work/trace.jsonl" &
program=$!
pids+=($program)
sleep 2
xdotool search --onlyvisible --name '^Disclaimer$' windowraise >/dev/null 2>&1 || true
tap 9 "$accept_y"
sleep 0.3
tap 218 13
sleep 1
tap 60 133  # Recorded POI's, left column middle
sleep 1
shot recorded-pois
tap 120 70   # the first entry, below the two-line headings
tap 180 269  # Properties
sleep 0.8
shot poi-properties
tap 216 196  # "...": the POI overlay dialog
sleep 0.5
shot poi-overlay
tap 162 287  # its Cancel
sleep 0.5
tap 162 231  # Cancel
sleep 0.5
done_button
tap 178 84   # Settings
sleep 0.5
tap 178 133  # Synchronization
sleep 0.5
tap 110 68   # E-mail address
xdotool type --delay 20 'demo@example.org'
tap 80 123   # security code
xdotool type --delay 20 '1234-5678'
tap 50 163   # Validate
sleep 2
shot sync-validated
xdotool key Return  # the page closes itself once the account is validated
sleep 0.5
tap 178 182  # Back
sleep 0.5
tap 60 182   # Synchronize, left column bottom
sleep 1
shot synchronize
tap 60 292   # Refresh
sleep 0.5
shot sync-progress  # while the list of overlays is on its way
sleep 5
shot sync-refreshed
