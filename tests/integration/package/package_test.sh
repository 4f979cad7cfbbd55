#!/usr/bin/env bash
# Builds the Debian package of the build tree as a user would (cpack -G DEB), checks it with
# lintian (no errors; warnings are printed), unpacks it with dpkg -x and checks what it holds:
# every program the build installs, each with its man page and the one version, stripped; the
# plugin under lib/; the desktop entries with their translations; the libraries found by
# shlibdeps; and kerbsentry starting from the unpacked tree with its file chooser found.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
pid=""
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "package_test: $*" >&2; failures=$((failures + 1)); }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian fakeroot desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "package_test: $tool missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
unset KERBSENTRY_DATA_DIR KERBSENTRY_DEVICE_ROOT DISPLAY WAYLAND_DISPLAY

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "package_test: cpack failed" >&2; exit 1; }
deb=$work/out/kerbsentry_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package_test: no $deb: $(ls "$work/out")" >&2; exit 1; }
echo "package_test: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# lintian exits non-zero on errors; its tags are listed either way.
lintian --no-cfg --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
grep -v '^running with root privileges' "$work/lintian.txt" || true
if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libsqlite3-0 libcurl4; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg -x "$deb" "$work/root"
usr=$work/root/usr
while IFS= read -r name; do
  exe=$usr/bin/$name
  if [ ! -x "$exe" ]; then fail "$name is not in the package"; continue; fi
  set +e
  out=$("$exe" --version 2>&1)
  status=$?
  set -e
  [ "$status" = 0 ] && [ "$out" = "$name $version" ] ||
    fail "$name --version: exit $status: $out (expected '$name $version')"
  page=$usr/share/man/man1/$name.1.gz
  if [ ! -f "$page" ]; then
    fail "$name has no man page"
  elif ! zcat "$page" | grep -q "^\.TH .*\"Kerbsentry $version\""; then
    fail "$name's man page is not of version $version: $(zcat "$page" | grep '^\.TH')"
  fi
  if [ "$(head -c 2 "$exe")" != "#!" ] && readelf -S "$exe" | grep -q '\.debug_info'; then
    fail "$name is not stripped"
  fi
done <"$build/package/programs.txt"
for exe in "$usr"/bin/*; do
  grep -qx "$(basename "$exe")" "$build/package/programs.txt" || fail "$exe is no program of the build"
done

[ -f "$usr/lib/kerbsentry/tgetfile.so" ] || fail "the plugin is not in lib/kerbsentry/"
[ ! -e "$usr/share/kerbsentry/tgetfile.so" ] || fail "the plugin is in share/"
for f in share/kerbsentry/Kerbsentry.bmp share/kerbsentry/Kerbsentry_D.lng \
         share/kerbsentry/sounds/first_warning.wav share/doc/kerbsentry/copyright \
         share/icons/hicolor/48x48/apps/kerbsentry.png share/metainfo/org.kerbsentry.Kerbsentry.metainfo.xml; do
  [ -f "$usr/$f" ] || fail "$f is not in the package"
done
for entry in "$usr"/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$entry does not validate"
  for lang in de fr it nl; do
    grep -q "^Comment\[$lang\]=" "$entry" || fail "$(basename "$entry") has no Comment in $lang"
  done
done
[ "$(ls "$usr"/share/applications/*.desktop | wc -l)" = 2 ] || fail "not both desktop entries"

# The unpacked program finds its data folder and the plugin from lib/ by itself.
trace=$work/trace
QT_QPA_PLATFORM=offscreen "$usr/bin/kerbsentry" --device-root "$work/device" --trace "$trace" \
  --accept-disclaimer >"$work/kerbsentry.out" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q -e '"step":"main menu"' -e '"step":"no file chooser"' "$trace" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
grep -q '"step":"main menu"' "$trace" 2>/dev/null ||
  fail "the unpacked kerbsentry showed no menu: $(cat "$trace" "$work/kerbsentry.out" 2>/dev/null)"
if grep -q '"step":"no file chooser"' "$trace"; then fail "the unpacked kerbsentry found no file chooser"; fi

if [ "$failures" -gt 0 ]; then
  echo "package_test: $failures failures" >&2
  exit 1
fi
echo ok
