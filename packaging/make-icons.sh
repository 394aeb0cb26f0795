#!/bin/sh
# Renders the SVG icons of packaging/icons into PNG files for the hicolor icon theme:
# packaging/icons/hicolor/{48x48,256x256}/apps/<name>.png. Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
command -v rsvg-convert >/dev/null 2>&1 || { echo "make-icons.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
for name in dublora DubloraShell; do
  for size in 48 256; do
    out="$here/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$out"
    rsvg-convert -w "$size" -h "$size" -o "$out/$name.png" "$here/icons/$name.svg"
    echo "$out/$name.png"
  done
done
