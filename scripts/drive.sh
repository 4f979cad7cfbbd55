#!/usr/bin/env bash
# Drive with your own GPS receiver (through gpsd) and your own overlay files: sets up a device
# root with the overlays as the navigator's map, starts navsim on gpsd and then kerbsentry.
# Installed as kerbsentry-gps-drive. See --help.
set -euo pipefail

program=$(basename "$0")
version=@KERBSENTRY_VERSION@
here=$(cd "$(dirname "$0")" && pwd)
case $version in
  @*) version=$(sed -n 's/^project(Kerbsentry VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt" 2>/dev/null) ;;
esac

usage() {
  cat <<EOF
Usage: $program --map NAME [--gpsd [HOST:PORT]] [--overlays DIR] [OPTIONS]

Drives with your own GPS receiver and your own overlay (.ov2) files: copies the overlays of
DIR into the device's map folder \\TomTom\\Maps\\NAME\\, lets Kerbsentry take them into its
catalogue, starts navsim (the navigator stand-in) on live positions from gpsd, and then
kerbsentry on the same device. Ends both when kerbsentry ends (Exit in its menu) or on
Ctrl-C.

Options (--opt VALUE and --opt=VALUE alike):
  --map NAME            the map's name (letters, digits, blanks, - and _)
  --gpsd [HOST:PORT]    gpsd to take positions from (default localhost:2947)
  --overlays DIR        a folder of .ov2 overlays (and their .bmp images) for the map
  --device-root DIR     host folder of the device (default \$KERBSENTRY_DEVICE_ROOT, else
                        ~/.local/share/kerbsentry/device)
  --registry FILE       a .reg file of settings merged into the registry first
  --warn                turn warnings on (first, speeding and last, with the bundled
                        sounds) for every overlay of your own that has no warnings yet
  --navigate            accept the disclaimer and choose Navigate at once (unattended)
  --trace FILE          kerbsentry's JSON event trace goes to FILE
  --sound-log FILE      every sound played is noted in FILE
  --setup-only          set the device up and report, start nothing
  --build DIR           take the programs from this build tree (default: beside this
                        script, else the build/ folder of the source tree, else \$PATH)
  --help, --version

Units: gpsd reports positions in decimal degrees; overlays hold them in 1/100000 degree;
navsim hands them to kerbsentry in 1/100000 degree with the speed in km/h.
Overlays that Kerbsentry did not know before have their warnings off: give --warn, or in
Kerbsentry choose Settings > Overlay settings, open "Not synchronized", select the overlay,
Properties, and tick detection and the warnings you want.
kerbsentry needs an X display (DISPLAY; under Wayland, XWayland's).
Exit status: 0 done, 1 failed, 2 wrong usage.
EOF
}

die() { echo "$program: $*" >&2; exit 1; }
usage_error() { echo "$program: $*" >&2; echo "Run $program --help for the options." >&2; exit 2; }

map="" gpsd="localhost:2947" overlays="" root="${KERBSENTRY_DEVICE_ROOT:-}" registry="" warn=0
navigate=0 trace="" sound_log="" setup_only=0 build=""
while [ $# -gt 0 ]; do
  arg=$1
  shift
  value=""
  has_value=0
  case $arg in
    --*=*) value=${arg#*=}; arg=${arg%%=*}; has_value=1 ;;
  esac
  take() {  # the option's value: after "=" or the next word
    if [ $has_value = 0 ]; then
      [ $# -gt 0 ] || usage_error "$arg needs a value"
      value=$1
      shifted=1
    fi
  }
  shifted=0
  case $arg in
    --help|-h) usage; exit 0 ;;
    --version) echo "$program $version"; exit 0 ;;
    --map) take "$@"; map=$value ;;
    --gpsd)
      # HOST:PORT may be left out; a following option is never taken for it.
      if [ $has_value = 1 ]; then gpsd=$value
      elif [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then gpsd=$1; shifted=1; fi ;;
    --overlays) take "$@"; overlays=$value ;;
    --device-root) take "$@"; root=$value ;;
    --registry) take "$@"; registry=$value ;;
    --warn) warn=1 ;;
    --navigate) navigate=1 ;;
    --trace) take "$@"; trace=$value ;;
    --sound-log) take "$@"; sound_log=$value ;;
    --setup-only) setup_only=1 ;;
    --build) take "$@"; build=$value ;;
    *) usage_error "unknown option $arg" ;;
  esac
  [ $shifted = 0 ] || shift
done
[ -n "$map" ] || usage_error "--map NAME is needed"
case $map in
  *[!A-Za-z0-9\ _-]*) usage_error "--map wants letters, digits, blanks, - and _: $map" ;;
esac
case $gpsd in
  *:*) ;;
  *) gpsd="$gpsd:2947" ;;
esac
[ -z "$overlays" ] || [ -d "$overlays" ] || die "$overlays: not a folder"
[ -z "$registry" ] || [ -r "$registry" ] || die "$registry: cannot read"
root=${root:-${XDG_DATA_HOME:-$HOME/.local/share}/kerbsentry/device}

# The programs: a build tree given, the installed ones beside this script, the source tree's
# build, else $PATH.
find_program() {  # name folder-in-build-tree
  local name=$1 sub=$2
  if [ -n "$build" ]; then
    [ -x "$build/tools/$sub/$name" ] || die "$build/tools/$sub/$name: not built"
    echo "$build/tools/$sub/$name"
  elif [ -x "$here/$name" ]; then
    echo "$here/$name"
  elif [ -x "$here/../build/tools/$sub/$name" ]; then
    echo "$here/../build/tools/$sub/$name"
  elif command -v "$name" >/dev/null; then
    command -v "$name"
  else
    die "$name not found: build it, install it, or give --build DIR"
  fi
}
navsim=$(find_program navsim navsim)
kerbsentry=$(find_program kerbsentry kerbsentry)
drive=$(find_program kerbsentry-drive drive)
reg=$(find_program kerbsentry-reg reg)

folder_device="\\TomTom\\Maps\\$map\\"
folder_host="$root/TomTom/Maps/$map"
mkdir -p "$folder_host" "$root/TomTom/SdkFileCalls"
if [ -n "$overlays" ]; then
  found=0
  for f in "$overlays"/*.ov2 "$overlays"/*.OV2 "$overlays"/*.bmp "$overlays"/*.BMP; do
    [ -f "$f" ] || continue
    cp -- "$f" "$folder_host/"
    case $f in *.ov2|*.OV2) found=$((found + 1)) ;; esac
  done
  [ $found -gt 0 ] || die "$overlays: no .ov2 overlays in it"
fi
if [ -n "$registry" ]; then
  "$reg" --device-root "$root" import "$registry" || die "$registry: not imported"
fi

# Kerbsentry's own catalogue load takes every overlay file of the map folder in; a drive of
# no length runs just that and keeps the result.
"$drive" --device-root "$root" --map "$map" --folder "$folder_device" --straight 0,0,0,0,0 \
  --write-registry >/dev/null || die "the overlays of $folder_host could not be taken in"

# Overlays of one's own (negative IDs) without warnings, as "index<TAB>name" lines.
silent_overlays() {
  "$reg" --device-root "$root" export | awk '
    function hex(text,   i, v) {
      v = 0
      for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
      return v
    }
    function flush() { if (idx != "" && id < 0 && detect == 0) print idx "\t" name }
    /^\[/ { flush(); idx = ""; id = 0; detect = 0; name = ""
            if (match($0, /\\Types\\Type[0-9]+\]$/)) { idx = substr($0, RSTART + 11, RLENGTH - 12) } }
    idx != "" && /^"ID"=dword:/ { v = hex(substr($0, 12)); id = v >= 2147483648 ? v - 4294967296 : v }
    idx != "" && /^"Detect"=dword:/ { detect = hex(substr($0, 16)) }
    idx != "" && /^"Name"="/ { name = substr($0, 9, length($0) - 9) }
    END { flush() }'
}

if [ $warn = 1 ]; then
  key='HKEY_CURRENT_USER\Software\Kerbsentry Software\Kerbsentry\Types\Type'
  sounds='\\Program Files\\Kerbsentry\\sounds'
  seed=$(mktemp)
  {
    printf 'Windows Registry Editor Version 5.00\n'
    while IFS=$'\t' read -r idx _; do
      printf '\n[%s%s]\n"Detect"=dword:00000001\n' "$key" "$idx"
      printf '"GiveWarning00"=dword:00000001\n"SoundWarning00"="%s\\\\first_warning.wav"\n' "$sounds"
      printf '"GiveWarning01"=dword:00000001\n"SoundWarning01"="%s\\\\too_fast.wav"\n' "$sounds"
      printf '"GiveWarning02"=dword:00000001\n"SoundWarning02"="%s\\\\last_warning.wav"\n' "$sounds"
    done < <(silent_overlays)
  } >"$seed"
  imported=0
  "$reg" --device-root "$root" import "$seed" || imported=$?
  rm -f "$seed"
  [ $imported = 0 ] || die "warnings could not be turned on"
fi

echo "$program: device $root, map $map in $folder_device"
silent=$(silent_overlays | cut -f2)
if [ -n "$silent" ]; then
  echo "$program: these overlays have their warnings off:"
  sed 's/^/    /' <<<"$silent"
  echo "  run again with --warn, or in Kerbsentry: Settings > Overlay settings > Not synchronized"
  echo "  > the overlay > Properties, and tick detection and the warnings."
fi
[ $setup_only = 0 ] || exit 0
[ -n "${DISPLAY:-}" ] || die "kerbsentry needs an X display: DISPLAY is not set"

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM

"$navsim" --device-root "$root" --gpsd "$gpsd" --map "$map" --map-folder "$folder_device" &
pids+=($!)
ks_args=(--device-root "$root")
[ -z "$trace" ] || ks_args+=(--trace "$trace")
[ -z "$sound_log" ] || ks_args+=(--sound-log "$sound_log")
[ $navigate = 0 ] || ks_args+=(--accept-disclaimer --navigate)
"$kerbsentry" "${ks_args[@]}" &
ks_pid=$!
pids+=("$ks_pid")
echo "$program: navsim reads gpsd at $gpsd; kerbsentry runs (Exit in its menu ends both)"
set +e
wait "$ks_pid"
status=$?
set -e
[ "$status" = 0 ] || die "kerbsentry ended with status $status"
