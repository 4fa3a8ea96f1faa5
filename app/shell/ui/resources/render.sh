#!/usr/bin/env bash
# Renders the SVG sources of the about and welcome windows' pictures into the PNGs the program
# embeds (through ../shellpictures.qrc): each picture at its design size and at twice that size
# ("@2x", used on 200 % displays). Needs ImageMagick with an SVG reader (librsvg2-bin). Run it
# after changing a picture and commit the PNGs with their sources.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p png
# name:size at 100 %
pictures=(about:64 welcome:480x280 welcome_settings:200x56)
for entry in "${pictures[@]}"; do
  name=${entry%%:*}
  size=${entry#*:}
  [[ $size == *x* ]] || size=${size}x${size}
  w=${size%x*}
  h=${size#*x}
  convert -background none -density 384 "svg/$name.svg" -resize "${w}x${h}" -strip "png/$name.png"
  convert -background none -density 384 "svg/$name.svg" -resize "$((w * 2))x$((h * 2))" -strip "png/$name@2x.png"
done
echo "Rendered ${#pictures[@]} pictures into $(pwd)/png"
