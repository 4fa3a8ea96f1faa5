#!/usr/bin/env bash
# Screenshots of lesson capture under Xvfb: the countdown page (also with what the tower check
# found), a recording in progress (capture panel with the red mark and the level meter, tray menu
# with the "Current Recording: " line), a paused one and the activity window with two encodings. Runs the main window's capture test with a real X server and saves the window
# pictures it takes into the folder given as $1 (default: a new folder under /tmp), then prints it.
# Needs a build (PODESKA_BUILD_DIR, default build/) and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${PODESKA_BIN:-$PWD/${PODESKA_BUILD_DIR:-build}/bin}
out=${1:-$(mktemp -d /tmp/podeska-capture-shots.XXXXXX)}
mkdir -p "$out"
# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 200); do grep -qx '[0-9]\+' "$out/display" && break || sleep 0.1; done
if ! grep -qx '[0-9]\+' "$out/display"; then
  echo "The X server did not start within 20 s" >&2
  exit 1
fi
display=:$(head -1 "$out/display")
rm "$out/display"
# The test takes each picture once the window has reached the state it shows.
if ! DISPLAY=$display QT_QPA_PLATFORM=xcb PODESKA_CAPTURE_SHOTS=$out \
  "$bin/shell_test_capture_mainwindow_gui" --gtest_filter='*VoiceCommandsDrive*:*TowerCheck*' >"$out/test.log" 2>&1; then
  echo "The capture window test failed; see $out/test.log" >&2
  exit 1
fi
ls "$out"/*.png
echo "Screenshots saved in $out"
