#!/usr/bin/env bash
# Pictures of the program's windows for the documentation, drawn under Xvfb by the window tests
# that take them (PODESKA_CAPTURE_SHOTS): the control panel and its editor; the firmware windows
# (the update window during a transfer, the download confirmation, the language window, the
# device update window); each page of the settings dialog and the password windows; the
# diagnostics, about, licences, welcome and maintenance windows; the program update window. Writes the PNGs into the folder given as $1 (default: a new folder
# under /tmp) and prints it. Needs a build (PODESKA_BUILD_DIR, default build/) and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
builddir=${PODESKA_BUILD_DIR:-build}
[[ $builddir == /* ]] || builddir=$PWD/$builddir
bin=$builddir/bin
out=${1:-$(mktemp -d /tmp/podeska-pictures.XXXXXX)}
mkdir -p "$out"
work=$(mktemp -d /tmp/podeska-pictures-run.XXXXXX)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true' EXIT

source "$PWD/scripts/lib.sh"
wait_for_hint="pictures: logs in $work"

start_xvfb 1280x900 "$work"
xvfb=$xvfb_pid
export QT_QPA_PLATFORM=xcb PODESKA_CAPTURE_SHOTS=$out
# Update checks of these tests stay on loopback, as under ctest.
export PODESKA_UPDATE_SERVER=http://127.0.0.1:9/

# program:filter
for run in avui_test_panel_pictures:'PanelTest.Pictures' \
  firmware_test_update_window_gui:'UpdateWindowTest.Pictures' \
  firmware_test_recovery_gui:'RecoveryFormTest.Picture' \
  settings_test_dialog_gui:'AdvancedPageTest.Pictures' \
  shell_test_small_windows_gui:'SmallWindowsTest.Pictures' \
  selfupdate_test_update_window_gui:'UpdateWindow.Pictures'; do
  program=${run%%:*}
  if ! "$bin/$program" --gtest_filter="${run#*:}" >"$work/$program.log" 2>&1; then
    echo "$program failed; see $work/$program.log" >&2
    exit 1
  fi
done
ls "$out"/*.png
echo "Pictures saved in $out"
