#!/usr/bin/env bash
# Installs what Kerbsentry needs to build, test, package and run its demo on Debian 12
# (help2man writes the man pages; dpkg-dev, fakeroot and lintian build and check the package).
# Idempotent: asks apt only for packages that are missing. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev
  libxcb1-dev libsqlite3-dev libcurl4-openssl-dev libgps-dev
  libcpp-httplib-dev libssl-dev openssl libpugixml-dev nlohmann-json3-dev libcli11-dev
  libosmium2-dev libprotozero-dev libexpat1-dev zlib1g-dev libbz2-dev osmium-tool
  xvfb xserver-xephyr xdotool x11-utils imagemagick gpsbabel espeak-ng sox tinyproxy trayer procps
  librsvg2-bin gpsd gpsd-clients openbox desktop-file-utils appstream binutils python3 curl bc
  libsystemd-dev dbus dbus-x11 python3-dbus python3-gi
  navit navit-gui-internal navit-graphics-gtk-drawing-area maptool
  help2man dpkg-dev fakeroot lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
