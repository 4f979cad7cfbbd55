#!/usr/bin/env bash
# Renders the program's icon into the hicolor theme sizes that desktops look for. The renders
# are committed, so a build needs no SVG tool; run this after changing art/Kerbsentry.svg.
# Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "render_icons.sh: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" ../art/Kerbsentry.svg -o "icons/${size}x${size}/kerbsentry.png"
done
