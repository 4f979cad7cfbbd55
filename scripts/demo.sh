#!/usr/bin/env bash
# The demo drive: Kerbsentry riding along with the navigator stand-in on the bundled demo map.
# Installs what is missing, builds when needed, prepares a demo device (map, overlays, settings,
# the navigator's launcher), starts a device screen (Xephyr in a window when a display exists,
# else a hidden Xvfb), lets navsim drive the demo route and Kerbsentry warn, prints each warning
# as it happens and saves screenshots of the warning windows over the navigator. Once during the
# drive the recording button is pressed (by the script when headless): the POI Type dialog asks
# what is there and, untouched, the POI goes into the "Kerbsentry" overlay and the map's log.
#
# Usage: scripts/demo.sh [--headless] [--speedup F] [--route-seconds N] [--out DIR]
#                       [--no-build [--build-dir DIR]]
#   --headless    no window even when a display exists (the disclaimer is accepted for you)
#   --no-build    use the programs already built in --build-dir (default build)
#   --speedup F   drive F times faster than real time (default 2, at most 3; 1 is real time);
#                 the detection interval is shortened as much, so that the car is still looked
#                 at once a second of its own time. The list of cameras near the car is
#                 refreshed every 30 s of real time: faster would outrun it
#   --route-seconds N  drive only the first N seconds of the route (the tests stop after the
#                 average speed check)
#   --out DIR     where the device root, the logs and the screenshots go
#                 (default build/demo/<date-time>)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source scripts/lib/device.sh

headless=0
build_first=1
bin=build
speedup=2
route_limit=""
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --no-build) build_first=0 ;;
    --build-dir) bin="$2"; shift ;;
    --speedup) speedup="$2"; shift ;;
    --route-seconds) route_limit="$2"; shift ;;
    --out) out="$2"; shift ;;
    -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

if ! awk -v f="$speedup" 'BEGIN { exit !(f > 0 && f <= 3) }'; then
  echo "demo.sh: --speedup must be above 0 and at most 3" >&2
  exit 2
fi
case "$route_limit" in
  '' | [1-9] | [1-9][0-9] | [1-9][0-9][0-9] | [1-9][0-9][0-9][0-9]) ;;
  *) echo "demo.sh: --route-seconds must be a whole number of seconds, 1 to 9999" >&2; exit 2 ;;
esac

if [ "$build_first" = 1 ]; then
  bash scripts/install-deps.sh
  # The configuration of scripts/test.sh, so that either command reuses the other's build.
  cmake -S . -B "$bin" -G Ninja -DKERBSENTRY_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$bin" -j "$(nproc)"
fi

bin=$(cd "$bin" && pwd)
data="$bin/share/kerbsentry"
demo="$data/demo"
navsim="$bin/tools/navsim/navsim"
reg="$bin/tools/reg/kerbsentry-reg"
kerbsentry=$(find "$bin" -maxdepth 3 -type f -name kerbsentry -perm -u+x 2>/dev/null | head -n1)
drive=$(find "$bin" -maxdepth 3 -type f -name kerbsentry-drive -perm -u+x 2>/dev/null | head -n1)
for tool in "$navsim" "$reg"; do
  [ -x "$tool" ] || { echo "demo.sh: $tool was not built" >&2; exit 1; }
done

[ -n "$out" ] || out="$repo/build/demo/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
out=$(cd "$out" && pwd)
root="$out/device"
shots="$out/screenshots"
rm -rf "$root"
mkdir -p "$root" "$shots"

# --- The demo device --------------------------------------------------------------------------
map_name="Demo"
map_folder='\TomTom\Maps\Demo\'
map_host="$root/TomTom/Maps/Demo"
ks_demo_device "$root" "$demo" beside
"$reg" --device-root "$root" import "$demo/registry.reg"
# The recording button: the handheld's first application button (Windows key + XF86Launch5).
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"RecordingHotkey"=dword:000000c1\r\n' \
  >"$out/recording-button.reg"
"$reg" --device-root "$root" import "$out/recording-button.reg"
# One tick a second of the car's time, however fast the drive.
interval=$(awk -v f="$speedup" 'BEGIN { printf "%08x", int(1000 / f + 0.5) }')
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"DetectionInterval"=dword:%s\r\n' \
  "$interval" >"$out/detection-interval.reg"
"$reg" --device-root "$root" import "$out/detection-interval.reg"
route="$demo/route.gpx"
if [ -n "$route_limit" ]; then
  route="$out/route.gpx"
  awk -v n="$route_limit" '/<trkpt/ { if (++points > n) next } { print }' "$demo/route.gpx" >"$route"
fi
navsim_args=(--device-root "$root" --map "$map_name" --map-folder "$map_folder"
  --gpx "$route" --speedup "$speedup" --geometry 480x640+0+0)
"$navsim" "${navsim_args[@]}" --install-launcher '\Program Files\TomTom' >/dev/null

# --- The device screen ------------------------------------------------------------------------
pids=()
ks_pid=""
cleanup() {
  # A navigator that kerbsentry started through the launcher is its child.
  if [ -n "$ks_pid" ]; then
    pids+=($(pgrep -P "$ks_pid" 2>/dev/null || true))
  fi
  ks_stop_pids
}
trap cleanup EXIT
trap 'exit 130' INT TERM

screen_kind="Xvfb"
if [ "$headless" = 0 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  screen_kind="Xephyr"
fi
if [ "$screen_kind" = Xephyr ]; then
  n=$(ks_free_display $((40 + $$ % 40)))
  Xephyr ":$n" -screen 480x640 -title "Kerbsentry demo (device screen)" -no-host-grab \
    >"$out/screen.log" 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  ks_wait_display || { echo "demo.sh: the Xephyr display did not start" >&2; exit 1; }
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
else
  headless=1
  ks_start_xvfb $((40 + $$ % 40)) "$out/screen.log" ||
    { echo "demo.sh: the Xvfb display did not start" >&2; exit 1; }
fi

# --- Printing what happens --------------------------------------------------------------------
start=$(date +%s)
clock() {
  local s=$(($(date +%s) - start))
  printf '%02d:%02d' $((s / 60)) $((s % 60))
}
# The time of the line being described: the wall clock, or the trace's own (virtual) time.
trace_time=""
say() {
  local at
  if [ -n "$trace_time" ]; then
    at=$(printf '%02d:%02d' $((trace_time / 60000)) $((trace_time / 1000 % 60)))
  else
    at=$(clock)
  fi
  printf '[%s] %s\n' "$at" "$*"
}
shot_count=0
shooting=1
shoot() {  # what [delay in seconds]
  [ "$shooting" = 1 ] || return 0
  shot_count=$((shot_count + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$shots" "$shot_count" "$1")
  # A moment later, so that a window just shown has been painted.
  (sleep "${2:-0.4}"; import -display "$DISPLAY" -window root "$file" 2>/dev/null) &
}
sound_words() {  # file name without folder and extension
  local name pitch words
  while IFS='|' read -r name pitch words; do
    [ "$name" = "$1" ] && { echo "$words"; return; }
  done <"$data/sounds/texts.txt"
  echo "?"
}
camera_note() {  # lon lat -> "type: note" of the demo camera there
  awk -F'\t' -v lon="$1" -v lat="$2" '
    !/^#/ { d = ($2 - lon) ^ 2 + ($3 - lat) ^ 2; if (d < 1e-9) { print $1 ": " $4; exit } }' \
    "$demo/cameras.txt"
}
json_field() {  # line key -> value (string or number)
  local v
  v=$(sed -n "s/.*\"$2\":\"\\([^\"]*\\)\".*/\\1/p" <<<"$1")
  [ -n "$v" ] || v=$(sed -n "s/.*\"$2\":\\(-\\{0,1\\}[0-9.]*\\).*/\\1/p" <<<"$1")
  echo "$v"
}
describe() {  # one trace line
  local line=$1 event
  event=$(json_field "$line" event)
  case "$event" in
    sound)
      local file base
      file=$(json_field "$line" file)
      base=${file##*\\}
      base=${base%.wav}
      say "SOUND   ${base}.wav: \"$(sound_words "$base")\""
      shoot "sound-$base"
      ;;
    show | hide)
      local window
      window=$(json_field "$line" window)
      case "$event/$window" in
        show/info) say "SCREEN  info screen and progress bar shown over the navigator: arrow to the camera, distance, its picture and name"; shoot "info-shown" ;;
        hide/info) say "SCREEN  info screen and progress bar hidden: nothing ahead" ;;
        show/section) say "SCREEN  section screen shown (top left): average speed since the start camera; a tap ends it"; shoot "section-shown" ;;
        hide/section) say "SCREEN  section screen hidden" ;;
      esac
      ;;
    nearest)
      local lon lat distance note
      lon=$(json_field "$line" lon)
      lat=$(json_field "$line" lat)
      distance=$(json_field "$line" distance)
      note=$(camera_note "$lon" "$lat")
      say "AHEAD   ${note:-a POI at $lon, $lat}, ${distance%.*} m away"
      ;;
    hotkey)
      say "BUTTON  the recording button is pressed: Kerbsentry takes the car's position and beeps"
      ;;
    dialog)
      case "$(json_field "$line" template)" in
        158) say "RECORD  the POI Type dialog asks what is there (speed camera, red light, remove a false POI, More); untouched, it closes after 10 seconds"; shoot "poi-type-dialog" 1 ;;
        170) say "RECORD  the POI Speedlimit dialog asks for the camera's limit"; shoot "speed-limit-dialog" 1 ;;
        185) say "RECORD  the overlay browser offers the overlays of the service's categories"; shoot "overlay-browser" 1 ;;
        189) say "RECORD  Kerbsentry asks before it deletes a POI"; shoot "poi-delete" 1 ;;
      esac
      ;;
    recording)
      case "$(json_field "$line" outcome)" in
        recorded)
          say "RECORD  POI recorded at $(json_field "$line" longitude), $(json_field "$line" latitude) (1/100000 degree) in the overlay '$(json_field "$line" overlay)': handed to the navigator, added to the POI set and noted in Kerbsentry.OVS"
          shoot "poi-recorded" 3
          ;;
        removed) say "RECORD  the false POI was removed" ;;
        ignored) say "RECORD  the press was ignored (no navigator position)" ;;
      esac
      ;;
    section)
      case "$(json_field "$line" state)" in
        1) say "SECTION approaching the start camera of an average speed check" ;;
        2) say "SECTION at the start camera" ;;
        4) say "SECTION in the section: Kerbsentry averages the speed" ;;
        0) say "SECTION no section any more" ;;
      esac
      ;;
  esac
}

echo
echo "Kerbsentry demo drive on the map \"$map_name\" ($screen_kind display $DISPLAY, ${speedup}x real time)."
echo "The cameras on the route:"
awk -F'\t' '!/^#/ { printf "  - %s: %s\n", $1, $4 }' "$demo/cameras.txt"
cat <<'TEXT'
On the device screen, navsim shows its map: the route in blue, the cameras as red squares, the
car as a green arrow. When a camera is ahead, Kerbsentry lays three small windows over it: the
info screen along the top (an arrow to the camera, its distance in metres, its picture and
name), the progress bar at the right edge (filling as the camera comes closer), and during an
average speed check the section screen at the top left (the average speed since its start).
Each warning is a spoken sound, played on this machine's audio device when it has one; every
sound is printed below as SOUND and noted in sounds.log.
TEXT
echo

navigator_up() { xdotool search --class MunichWinClass >/dev/null 2>&1; }
# Headless, navsim is started here. At a window, Kerbsentry starts it itself, through the
# launcher it finds on the device, when the person presses Navigate: the drive then begins
# when the person is ready for it.
if [ "$headless" = 1 ] || [ -z "$kerbsentry" ]; then
  "$navsim" "${navsim_args[@]}" >"$out/navsim.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    navigator_up && break
    sleep 0.1
  done
  say "navsim (the navigator) drives the demo route"
fi
drive_start=$(date +%s)

# The drive lasts as long as the route, sped up, plus a little.
route_seconds=$(grep -c '<trkpt' "$route")
drive_seconds=$(awk -v s="$route_seconds" -v f="$speedup" 'BEGIN { printf "%d", s / f + 4 }')

if [ -n "$kerbsentry" ]; then
  ks_args=(--device-root "$root" --trace --sound-log "$out/sounds.log")
  if [ "$headless" = 1 ]; then
    ks_args+=(--accept-disclaimer --navigate)
  else
    echo "In the device window: accept the disclaimer, then press Navigate."
    echo "To record a POI, press the recording button, Windows key + XF86Launch5 (or F13), on the device window."
  fi
  # Headless, the script presses the recording button once, at a quiet part of the route (150 s
  # into it, between the red-light camera and the average speed check).
  press_at=$(awk -v f="$speedup" 'BEGIN { printf "%d", 150 / f }')
  pressed=0
  fifo="$out/trace.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  KERBSENTRY_DATA_DIR="$data" "$kerbsentry" "${ks_args[@]}" 2>"$fifo" &
  pids+=($!)
  ks_pid=$!
  exec 3<"$fifo"
  say "kerbsentry started; every warning below as it happens"
  deadline=$(($(date +%s) + drive_seconds))
  waiting_for_navigator=0
  if ! navigator_up; then
    # The person has the disclaimer and the menu before them; up to ten minutes for that.
    waiting_for_navigator=1
    deadline=$(($(date +%s) + 600))
  fi
  # A timeout can fall in the middle of a line (bash reads a pipe byte by byte): what was read
  # of it is kept and the rest read next time round.
  partial=""
  while [ "$(date +%s)" -lt "$deadline" ]; do
    if IFS= read -r -t 1 line <&3; then
      line="$partial$line"
      partial=""
      case "$line" in
        '{"t":'*) echo "$line" >>"$out/trace.jsonl"; describe "$line" ;;
        *) echo "$line" >>"$out/kerbsentry.log" ;;
      esac
    elif [ $? -le 128 ]; then
      break  # kerbsentry has ended
    else
      partial="$partial$line"
    fi
    if [ "$headless" = 1 ] && [ "$pressed" = 0 ] && [ "$(date +%s)" -ge $((drive_start + press_at)) ]; then
      pressed=1
      say "The script presses the recording button (xdotool key super+XF86Launch5)"
      xdotool key super+XF86Launch5 || true
    fi
    if [ "$waiting_for_navigator" = 1 ] && navigator_up; then
      waiting_for_navigator=0
      drive_start=$(date +%s)
      deadline=$(($(date +%s) + drive_seconds))
      say "Kerbsentry found the navigator's program on the device and started it: navsim drives the demo route"
    fi
  done
  exec 3<&-
  kill -0 "$ks_pid" 2>/dev/null && shoot "end"
elif [ -n "$drive" ]; then
  say "kerbsentry (the window program) is not built yet: kerbsentry-drive plays the drive in virtual time, without screens"
  shooting=0
  # In virtual time the car's own second is the tick, whatever the speed-up asked for.
  "$drive" --device-root "$root" --map "$map_name" --folder "$map_folder" --gpx "$route" \
    --interval 1000 >"$out/trace.jsonl" 2>"$out/drive.log" || true
  while IFS= read -r line; do
    case "$line" in '{"t":'*) trace_time=$(json_field "$line" t); describe "$line" ;; esac
  done <"$out/trace.jsonl"
  trace_time=""
else
  echo "demo.sh: neither kerbsentry nor kerbsentry-drive is built; what the drive should give:" >&2
  sed 's/^/  /' "$demo/expected.txt" >&2
  exit 1
fi
sleep 1  # the last screenshots
log_tool=$(find "$bin" -maxdepth 3 -type f -name kerbsentry-log -perm -u+x 2>/dev/null | head -n1)
if [ -n "$log_tool" ] && [ -f "$map_host/Kerbsentry.OVS" ]; then
  echo
  echo "The map's log of recorded POIs (kerbsentry-log list):"
  "$log_tool" --device-root "$root" --folder "$map_folder" list | sed 's/^/  /' || true
fi
echo
echo "Done. Screenshots, logs and the demo device are in:"
echo "  $out"
echo "  (screenshots: $shots, $(ls "$shots" | wc -l) of them; warnings: $out/trace.jsonl)"
