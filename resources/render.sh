#!/usr/bin/env bash
# Renders the SVG art in art/ into the files the program loads: icons as 32-bit PNG (icon150 is
# the 16 x 16 tray icon), bitmaps as 24-bit BMP (the device-independent bitmap files the
# program reads), and the demo overlay images. The renders are committed, so a build needs
# neither tool; run this after changing a picture. Needs rsvg-convert (librsvg2-bin) and
# ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "render.sh: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
command -v convert >/dev/null || { echo "render.sh: convert missing (apt-get install imagemagick)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Bitmaps have no alpha on the device: flatten onto the window colour (white), 24 bits, no
# colour-space chunk (a plain BITMAPINFOHEADER file).
to_bmp() {  # svg bmp
  rsvg-convert "$1" -o "$tmp/x.png"
  convert "$tmp/x.png" -background white -alpha remove -alpha off -type TrueColor "BMP3:$2"
}

for svg in art/icon*.svg; do
  id=${svg#art/icon}; id=${id%.svg}
  rsvg-convert "$svg" -o "icons/$id.png"
done
for svg in art/bitmap*.svg; do
  id=${svg#art/bitmap}; id=${id%.svg}
  to_bmp "$svg" "bitmaps/$id.bmp"
done
to_bmp art/Kerbsentry.svg Kerbsentry.bmp
for svg in art/demo_*.svg; do
  name=${svg#art/demo_}; name=${name%.svg}
  to_bmp "$svg" "demo/images/$name.bmp"
done
echo "rendered $(ls icons | wc -l) icons, $(ls bitmaps | wc -l) bitmaps, $(ls demo/images | wc -l) demo images"
