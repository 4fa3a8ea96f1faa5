#!/usr/bin/env bash
# Renders the SVG sources of the main window's pictures into the PNGs the program embeds: each
# picture at its design size and at twice that size ("@2x", used on 200 % displays).
# Needs ImageMagick. Run it after changing a picture and commit the PNGs with their sources.
set -euo pipefail
cd "$(dirname "$0")"
source ../../../../scripts/lib.sh
# name:size at 100 % (toolbar pictures are drawn on a 48 grid and shown at 32)
pictures=(
  recordings:32 weblink:32 control:32 mixer:32 lock:32 unlock:32 mics:32 activity:32
  podeska:32 logo_torvik:160x48 logo_nalbo:160x48
  multiple:160x128 commserror:160x128 repower:128 updating:128 count1:128 count2:128 count3:128
)
render_pictures "${pictures[@]}"
