#!/usr/bin/env bash
# Draws the application's icon set with ImageMagick into icons/: an amber "Q" around a
# "go" arrow on a night-blue rounded tile. Run it again after changing the drawing,
# then commit the files.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 1024x1024 xc:none \
  -fill '#14213d' -draw 'roundrectangle 48,48 976,976 200,200' \
  -fill none -stroke '#fca311' -strokewidth 120 -draw 'circle 512,480 512,200' \
  -draw 'line 600,600 800,830' \
  -stroke none -fill '#e5e5e5' -draw 'polygon 420,390 660,480 420,570' \
  "$work/master.png"

picture() {  # size file
  convert "$work/master.png" -filter Lanczos -resize "$1x$1" -depth 8 -strip "PNG32:$2"
}
picture 32 icons/32x32.png
picture 128 icons/128x128.png
picture 256 icons/128x128@2x.png
picture 16 "$work/16.png"
picture 48 "$work/48.png"
# The ICO carries uncompressed 32-bit entries up to 48 pixels and a PNG one at 256.
convert "$work/16.png" icons/32x32.png "$work/48.png" icons/128x128@2x.png icons/icon.ico
