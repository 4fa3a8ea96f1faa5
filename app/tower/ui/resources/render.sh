#!/usr/bin/env bash
# Renders the SVG sources of the device windows' pictures into the PNGs the program embeds: each
# picture at its design size and at twice that size ("@2x", used on 200 % displays), and writes
# the resource file that lists them under their names in lower case (pictures are looked up by
# name regardless of case). Needs ImageMagick with an SVG reader (librsvg2-bin). Run it after
# changing a picture and commit the PNGs and the resource file with their sources.
set -euo pipefail
cd "$(dirname "$0")"
source ../../../../scripts/lib.sh
mkdir -p png
qrc=../devicepictures.qrc
{
  echo '<!DOCTYPE RCC><RCC version="1.0">'
  echo '<qresource prefix="/devicepictures">'
} > "$qrc"
count=0
for source in svg/*.svg; do
  name=$(basename "$source" .svg)
  case $name in BatLevel*) w=32 h=16 ;; *) w=32 h=32 ;; esac
  render_picture "$source" "$w" "$h" "png/$name.png"
  lower=${name,,}
  echo "  <file alias=\"$lower.png\">resources/png/$name.png</file>" >> "$qrc"
  echo "  <file alias=\"$lower@2x.png\">resources/png/$name@2x.png</file>" >> "$qrc"
  count=$((count + 1))
done
{
  echo '</qresource>'
  echo '</RCC>'
} >> "$qrc"
echo "Rendered $count pictures into $(pwd)/png"
