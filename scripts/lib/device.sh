# Sourced by the demo, the screenshots, the benchmarks and the drive tests: the demo device
# and a private screen.
# Callers keep their pids in the array "pids", which their cleanup kills.

# ks_need_tools NAME HINT TOOL...: ends the script as skipped (status 77) when a TOOL is neither
# on the PATH nor in /usr/sbin; HINT says where it comes from.
ks_need_tools() {
  local name=$1 hint=$2 tool
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
      { echo "$name: $tool missing ($hint); skipped"; exit 77; }
  done
}

# ks_scratch: a fresh folder in $work and an empty "pids"; when the script exits, every process
# of pids is ended and the folder removed.
ks_scratch() {
  work=$(mktemp -d)
  pids=()
  trap ks_scratch_cleanup EXIT
}
ks_scratch_cleanup() {
  ks_stop_pids
  rm -rf "$work"
}

# ks_demo_device ROOT DEMO [beside]: the demo map folder \TomTom\Maps\Demo\ with its overlays,
# their images in the program's own folder and, with "beside", next to the overlays too (what
# the navigator shows), and the navigator's file-call folder. The settings are the caller's.
ks_demo_device() {
  local root=$1 demo=$2 beside=${3:-}
  local map_host="$root/TomTom/Maps/Demo" images_host="$root/My Documents/Kerbsentry Files"
  local picture stem
  mkdir -p "$map_host" "$images_host" "$root/TomTom/SdkFileCalls"
  cp "$demo"/map/*.ov2 "$map_host/"
  while IFS=$'\t' read -r picture stem; do
    cp "$demo/images/$picture" "$images_host/$stem"
    if [ "$beside" = beside ]; then cp "$demo/images/$picture" "$map_host/$stem"; fi
  done <"$demo/images.txt"
}

# ks_free_display FIRST: the first display number from FIRST up that no server holds.
ks_free_display() {
  local n=$1
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}

# ks_wait_display: waits up to ten seconds for $DISPLAY to answer; fails if it never does.
ks_wait_display() {
  local _
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1
}

# ks_start_xvfb FIRST LOG: a 480 x 640 Xvfb on a free display from FIRST up, its output in LOG;
# exports DISPLAY and QT_QPA_PLATFORM=xcb, and fails when the server does not answer.
# No reset when the last client leaves: a client connecting just then is dropped. Two scripts
# may pick the same free number at once; the one whose server holds the lock keeps it.
ks_start_xvfb() {
  local n=$1 pid _
  for _ in 1 2 3 4 5; do
    n=$(ks_free_display "$n")
    Xvfb ":$n" -screen 0 480x640x24 -nolisten tcp -noreset >"$2" 2>&1 &
    pid=$!
    export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
    if ks_wait_display && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
      pids+=("$pid")
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    n=$((n + 1))
  done
  return 1
}

# ks_stop_pids: ends every process of "pids" and waits for each.
ks_stop_pids() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# ks_built_demo NAME BUILD WORK: the built kerbsentry, navsim and kerbsentry-reg of BUILD (in
# $kerbsentry, $navsim, $reg, the data folder in $data) and a demo device in $root = WORK/device
# with the demo settings. NAME heads the message when a program is not built.
ks_built_demo() {
  local name=$1 build=$2 work=$3 p
  kerbsentry=$build/tools/kerbsentry/kerbsentry
  navsim=$build/tools/navsim/navsim
  reg=$build/tools/reg/kerbsentry-reg
  data=$(pwd)/$build/share/kerbsentry
  for p in "$kerbsentry" "$navsim" "$reg"; do
    [ -x "$p" ] || { echo "$name: build $p first" >&2; return 1; }
  done
  root=$work/device
  ks_demo_device "$root" "$data/demo"
  "$reg" --device-root "$root" import "$data/demo/registry.reg"
}
