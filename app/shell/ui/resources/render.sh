#!/usr/bin/env bash
# Renders the SVG sources of the about and welcome windows' pictures into the PNGs the program
# embeds (through ../shellpictures.qrc): each picture at its design size and at twice that size
# ("@2x", used on 200 % displays). Needs ImageMagick with an SVG reader (librsvg2-bin). Run it
# after changing a picture and commit the PNGs with their sources.
set -euo pipefail
cd "$(dirname "$0")"
source ../../../../scripts/lib.sh
# name:size at 100 %
pictures=(about:64 welcome:480x280 welcome_settings:200x56)
render_pictures "${pictures[@]}"
