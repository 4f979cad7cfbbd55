#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that what a user gets works there:
# the files in their places (the plugin under lib/), valid desktop entries, man pages and
# AppStream metainfo, and kerbsentry starting from the installed tree and from a moved build
# tree, finding its data folder and plugin by itself (KERBSENTRY_DATA_DIR unset), and that the
# variable still overrides it.
set -euo pipefail
build=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }
unset KERBSENTRY_DATA_DIR KERBSENTRY_DEVICE_ROOT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed: $(cat "$work/install.log")"
for f in bin/kerbsentry bin/navsim bin/kerbsentry-drive bin/kerbsentry-ov2 bin/kerbsentry-reg \
         bin/kerbsentry-nav bin/kerbsentry-gps-drive bin/kerbsentry-osm bin/kerbsentry-catalogue \
         bin/kerbsentry-navit-drive lib/kerbsentry/tgetfile.so share/kerbsentry/Kerbsentry.bmp \
         share/kerbsentry/Kerbsentry_D.lng share/kerbsentry/sounds/first_warning.wav \
         share/applications/org.kerbsentry.Kerbsentry.desktop \
         share/metainfo/org.kerbsentry.Kerbsentry.metainfo.xml \
         share/icons/hicolor/48x48/apps/kerbsentry.png \
         share/icons/hicolor/scalable/apps/kerbsentry.svg share/man/man1/kerbsentry.1.gz; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
[ ! -e "$prefix/bin/navsim-probe" ] || fail "the benchmark probe was installed"
# Machine code stays out of share/: the plugin is found under lib/ (see below).
[ ! -e "$prefix/share/kerbsentry/tgetfile.so" ] || fail "the plugin was installed in share/"
"$prefix/bin/kerbsentry-gps-drive" --version | grep -q '^kerbsentry-gps-drive [0-9]' ||
  fail "kerbsentry-gps-drive --version"
# The installed drive script finds the installed converter and catalogue tool beside itself.
fixture=$(cd "$(dirname "$0")/../../data/osm" && pwd)/paired.osm
"$prefix/bin/kerbsentry-gps-drive" --map Installed --device-root "$work/gps-device" \
  --osm "$fixture" --setup-only >"$work/gps-drive.log" 2>&1 ||
  fail "kerbsentry-gps-drive --osm: $(cat "$work/gps-drive.log")"
"$prefix/bin/kerbsentry-catalogue" --device-root "$work/gps-device" list --names |
  grep -qx 'OSM speed cameras 120 kmh' || fail "the installed tools made no OSM overlay"
"$prefix/bin/kerbsentry-navit-drive" --version | grep -q '^kerbsentry-navit-drive [0-9]' ||
  fail "kerbsentry-navit-drive --version"
# No program may look into the build tree: no such path among its constant data or its
# library search path (debug information may name the sources, which is harmless).
for exe in "$prefix"/bin/*; do
  [ "$(head -c 2 "$exe")" != "#!" ] || continue
  objcopy -O binary --only-section=.rodata "$exe" "$work/rodata"
  if grep -q -F "$build" "$work/rodata"; then fail "$exe names the build tree $build"; fi
  if readelf -d "$exe" | grep -i 'path' | grep -q -F "$build"; then
    fail "$exe searches libraries in the build tree"
  fi
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/org.kerbsentry.Kerbsentry.desktop" \
    "$prefix/share/applications/org.kerbsentry.KerbsentryNavit.desktop"
else
  echo "install_test: desktop-file-validate missing (desktop-file-utils), not checked"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.kerbsentry.Kerbsentry.metainfo.xml"
else
  echo "install_test: appstreamcli missing (appstream), not checked"
fi

if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1.gz; do
    # Long words that cannot be set justified (JSON examples) are layout, not faults.
    warnings=$(zcat "$page" | groff -man -ww -Tutf8 2>&1 >/dev/null |
      grep -v -e 'cannot adjust line' -e "can't break line" || true)
    [ -z "$warnings" ] || fail "the man page $(basename "$page"): $warnings"
  done
fi

# Starts kerbsentry headless and waits until its trace shows the start-up menu (or the box for
# a missing file chooser); prints the trace.
start_headless() {  # exe name [env...]
  local exe=$1 name=$2
  shift 2
  local trace=$work/$name.trace
  env "$@" QT_QPA_PLATFORM=offscreen "$exe" --device-root "$work/$name.device" \
    --trace "$trace" --accept-disclaimer >"$work/$name.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 200); do
    if grep -q -e '"step":"main menu"' -e '"step":"no file chooser"' "$trace" 2>/dev/null; then
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  cat "$trace" 2>/dev/null || true
}

expect_menu() {  # name trace
  grep -q '"step":"main menu"' <<<"$2" || fail "$1: no start-up menu; trace: $2 $(cat "$work/$1.out")"
  if grep -q '"step":"no file chooser"' <<<"$2"; then fail "$1: the data folder was not found"; fi
}

expect_menu installed "$(start_headless "$prefix/bin/kerbsentry" installed)"

# A build tree moved elsewhere: the program in tools/kerbsentry/, the data folder in share/.
moved=$work/moved
mkdir -p "$moved/tools/kerbsentry" "$moved/share"
cp "$build/tools/kerbsentry/kerbsentry" "$moved/tools/kerbsentry/"
cp -r "$build/share/kerbsentry" "$moved/share/"
expect_menu moved "$(start_headless "$moved/tools/kerbsentry/kerbsentry" moved)"

# KERBSENTRY_DATA_DIR still decides: an empty folder has no file chooser.
mkdir -p "$work/empty"
trace=$(start_headless "$prefix/bin/kerbsentry" override KERBSENTRY_DATA_DIR="$work/empty")
grep -q '"step":"no file chooser"' <<<"$trace" || fail "KERBSENTRY_DATA_DIR was not used: $trace"
echo ok
