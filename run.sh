#!/usr/bin/env bash
# Installs what is missing, builds, and starts Podeska on its embedded default: one simulated
# tower and the stand-in recording module. Without a display it runs under Xvfb, saves a
# screenshot of the main window, prints its path and ends the program cleanly.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh programs
builddir=${PODESKA_BUILD_DIR:-build}
bin=$PWD/$builddir/bin

demo=$(mktemp -d /tmp/podeska-demo.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The simulated tower publishes itself under a device root of its own.
export PODESKA_DEVICE_ROOT=$demo/devroot
mkdir -p "$PODESKA_DEVICE_ROOT"
if [[ -x $bin/podeska-towersim ]]; then
  "$bin/podeska-towersim" --root "$PODESKA_DEVICE_ROOT" >"$demo/towersim.log" 2>&1 &
  pids+=($!)
fi

# Keep the demo's settings and logs apart from the user's own.
export XDG_DATA_HOME=${PODESKA_DATA_HOME:-$demo/data}
# A fresh data folder: the demo records (audio only) into a folder of its own.
options=$XDG_DATA_HOME/Velunor/VNPodeska/Options.ini
if [[ ! -e $options ]]; then
  mkdir -p "$(dirname "$options")" "$demo/recordings"
  printf '[Vadu]\nvaduStorage=%s\nvaduLastCaptureType=2\n' "$demo/recordings" >"$options"
fi

if [[ -n ${DISPLAY:-} ]]; then
  exec "$bin/Podeska" "$@"
fi

# The headless demo is an instance of its own: another Podeska on this computer does not count.
export PODESKA_INSTANCE_LOCK=${PODESKA_INSTANCE_LOCK:-$demo/instance.lock}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done 2>/dev/null || true

"$bin/Podeska" "$@" >"$demo/podeska.out" 2>&1 &
app=$!
pids+=($app)

if ! timeout 30 xdotool search --sync --onlyvisible --name '^Velunor Podeska' >/dev/null 2>&1; then
  echo "The main window did not appear; see $demo/podeska.out" >&2
  exit 1
fi
sleep "${PODESKA_SCREENSHOT_DELAY:-4}"   # let the tower connect and the start-up finish
shot=$demo/podeska.png
import -display "$display" -window root "$shot"
echo "Screenshot saved: $shot"

# The main job: the tower's voice commands record a lesson; stop finalises it.
ctl=$PODESKA_DEVICE_ROOT/towersim.ctl
if [[ -p $ctl ]]; then
  timeout 5 bash -c "echo 'notify REQRECORD' >'$ctl'"
  sleep 6 # the 3 s countdown, then a few seconds of recording
  import -display "$display" -window root "$demo/recording.png"
  timeout 5 bash -c "echo 'notify REQSTOP' >'$ctl'"
  sleep 6 # the stand-in module encodes in about 3 s
  import -display "$display" -window root "$demo/finished.png"
  echo "Voice command demo: $demo/recording.png, $demo/finished.png; recordings:" $(ls "$demo/recordings" 2>/dev/null)
fi

kill -TERM "$app" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "Podeska did not end within 10 s" >&2
  exit 1
fi
echo "Podeska ended cleanly. Logs: $demo"
