#!/usr/bin/env bash
# Renders the program's picture (app/mainwindow/ui/resources/svg/podeska.svg) into the menu icon
# of the hicolor theme at the usual sizes: hicolor/<N>x<N>/com.velunor.Podeska.png. The PNGs are
# in the repo, so the build needs no SVG support; run this again after the picture changes.
# Needs ImageMagick with an SVG reader (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
source ../../scripts/lib.sh
svg=../../app/mainwindow/ui/resources/svg/podeska.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}"
  render_picture "$svg" "$size" "$size" "$work/icon.png"
  mv "$work/icon.png" "hicolor/${size}x${size}/com.velunor.Podeska.png"
done
echo "Rendered the icon into $(pwd)/hicolor"
