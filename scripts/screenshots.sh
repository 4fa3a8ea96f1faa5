#!/usr/bin/env bash
# Screenshots of the real Podeska under Xvfb with simulated towers: the main window's pages
# (startup.png, control.png, multiple.png, commserror.png) and the device windows opened from the
# keyboard as a teacher would (mixer.png, device-names.png, microphones.png, settings.png,
# change-name.png); at 200 % scaling control-200.png and mixer-200.png. Writes them into the
# folder given as $1 (default: a new folder under /tmp) and prints it.
# Needs a build (PODESKA_BUILD_DIR, default build/), Xvfb, xdotool and ImageMagick's import.
#
# Each picture is taken once the program reports the page: its start-up report (window shown,
# start-up complete) and its diagnostic log (state changes, the tower's summary, USB devices).
set -euo pipefail
cd "$(dirname "$0")/.."
builddir=${PODESKA_BUILD_DIR:-build}
[[ $builddir == /* ]] || builddir=$PWD/$builddir
bin=$builddir/bin
out=${1:-$(mktemp -d /tmp/podeska-shots.XXXXXX)}
mkdir -p "$out"
work=$(mktemp -d /tmp/podeska-shots-run.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

source "$PWD/scripts/lib.sh"
wait_for_hint="screenshots: logs in $work"

# The screen is large enough for the windows at 200 %, since a grab shows only what lies on it.
start_xvfb 2560x1800 "$work"
pids+=("$xvfb_pid")
display=$DISPLAY

# log_lines FILE: the number of lines in FILE so far (0 while it does not exist).
log_lines() { [[ -f $1 ]] && wc -l <"$1" || echo 0; }
# logged FILE FROM PATTERN: a line after the first FROM lines of FILE matches PATTERN (grep -E).
logged() { [[ -f $1 ]] && tail -n +"$(($2 + 1))" "$1" | grep -qE "$3"; }

# window_id NAME: sets $w to the visible window captioned exactly NAME.
window_id() { w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n $w ]]; }
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# press NAME KEYS...: gives the window captioned NAME the keyboard and types KEYS.
press() {
  local name=$1 w
  shift
  wait_for 10 "the window \"$name\"" window_id "$name"
  xdotool windowfocus --sync "$w"
  xdotool key --delay 80 "$@"
}
# painted ID FILE: two grabs of the window in a row are the same picture (it is drawn).
painted() {
  import -display "$display" -window "$1" "$2.new.png"
  if [[ -f $2 ]] && cmp -s <(convert "$2" rgb:-) <(convert "$2.new.png" rgb:-); then
    rm -f "$2.new.png"
    return 0
  fi
  mv "$2.new.png" "$2"
  return 1
}
# snap NAME FILE: once the window captioned NAME is shown and drawn, saves it as FILE.png.
snap() {
  local w file=$out/$2.png
  wait_for 10 "the window \"$1\"" window_id "$1"
  rm -f "$file"
  wait_for 10 "the drawing of \"$1\"" painted "$w" "$file"
  echo "$file"
}
# close NAME: Escape closes the window captioned NAME.
close_window() {
  press "$1" Escape
  wait_for 10 "the closing of \"$1\"" window_gone "$1"
}

# The device windows of the tower on the control page; $1: name suffix, $2: "all" or "mixer".
device_windows() {
  local suffix=$1 which=$2 main='Velunor Podeska [0-9.]*'
  press "$main" ctrl+3
  snap 'Audio Mixer' "mixer$suffix"
  if [[ $which == all ]]; then
    # The audio devices page; its last control is "Device Names".
    press 'Audio Mixer' ctrl+Tab shift+Tab space
    snap 'Edit Device Names' device-names
    close_window 'Edit Device Names'
  fi
  close_window 'Audio Mixer'
  [[ $which == all ]] || return 0
  press "$main" ctrl+2
  snap Microphones microphones
  close_window Microphones
  # Device > Settings..., the menu's last item.
  press "$main" alt+d Up Return
  snap Settings settings
  # Past the page tabs and the module list: "Change Name".
  press Settings Tab Tab space
  snap 'Change Device Name' change-name
  close_window 'Change Device Name'
  close_window Settings
}

# One session: a simulated tower, the program, then the pages one after the other.
# $1: name suffix, $2: scale factor, $3: "all" or "control"
session() {
  local suffix=$1 scale=$2 which=$3
  local run=$work/run$suffix
  mkdir -p "$run/devroot"
  export PODESKA_DEVICE_ROOT=$run/devroot XDG_DATA_HOME=$run/data PODESKA_INSTANCE_LOCK=$run/instance.lock
  export PODESKA_STARTUP_REPORT=$run/startup.report
  # The pictures show windows, not recordings: no sound server is needed.
  export RECMODULE_BACKEND=synthetic
  # The log lines the waits below look for: state changes, the tower manager, USB devices.
  local data=$XDG_DATA_HOME/Velunor/VNPodeska
  local log=$data/diagnostic.log
  mkdir -p "$data"
  # The welcome window would stand in front of the pages.
  printf '[General]\nshowWelcomeWindow=0\n[Logging]\nGeneralLogging=1\nLogTypeTowerManager=1\nUSBDeviceConnected=1\nUSBDeviceRemoved=1\n' \
    >"$data/Options.ini"
  "$bin/podeska-towersim" --root "$PODESKA_DEVICE_ROOT" --quiet >"$run/towersim.log" 2>&1 &
  local sim=$!
  pids+=($sim)
  local ctl=$PODESKA_DEVICE_ROOT/towersim.ctl
  wait_for 10 "the tower simulator's start" test -p "$ctl"
  # A tower plugged in during start-up ends the start-up page at once: plug it in afterwards.
  echo "@0 unplug" >"$ctl"
  # The channel expansion and communications modules, so the device windows show them.
  echo "@0 set ThreeChannelReceiverPresent 1" >"$ctl"
  echo "@0 set CommsModulePresent 1" >"$ctl"
  QT_SCALE_FACTOR=$scale "$bin/Podeska" >"$run/podeska.out" 2>&1 &
  local app=$!
  pids+=($app)
  wait_for 60 "the main window's first showing" grep -qs '^shown ' "$PODESKA_STARTUP_REPORT"
  local win=
  find_window() { win=$(xdotool search --onlyvisible --name '^Velunor Podeska' 2>/dev/null | head -1) && [[ -n $win ]]; }
  wait_for 30 "the main window's mapping" find_window
  shot() { import -display "$display" -window "$win" "$out/$1$suffix.png"; echo "$out/$1$suffix.png"; }
  if [[ $which == all ]]; then
    shot startup
  fi
  # Start-up ends once the recording module has answered (a JVM start) and the settle time is over.
  wait_for 120 "the end of start-up" grep -qs '^ready ' "$PODESKA_STARTUP_REPORT"
  local mark
  mark=$(log_lines "$log")
  echo "@0 plug" >"$ctl"
  wait_for 30 "the first tower's summary" logged "$log" "$mark" 'Tower: Summary Resp: OK'
  shot control
  device_windows "$suffix" "$([[ $which == all ]] && echo all || echo mixer)"
  if [[ $which == all ]]; then
    mark=$(log_lines "$log")
    echo add >"$ctl"
    wait_for 30 "the multiple-devices page" logged "$log" "$mark" 'New State: Multiple Towers'
    shot multiple
    mark=$(log_lines "$log")
    echo "@1 remove" >"$ctl"
    echo "@0 unplug" >"$ctl"
    # The first tower (port 1) must be seen gone, or its return below would go unnoticed.
    wait_for 30 "the first tower's removal" logged "$log" "$mark" 'USB. Device Removed: .*, 1, '
    mark=$(log_lines "$log")
    echo "@0 silence on" >"$ctl"
    echo "@0 plug" >"$ctl"
    # The tower no longer answers: the link fails after its 15 s answer time-out.
    wait_for 60 "the communication-error page" logged "$log" "$mark" 'New State: CommsError'
    shot commserror
  fi
  kill -TERM "$app" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -TERM "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
}

session "" 1 all
session "-200" 2 control
echo "Screenshots in $out"
