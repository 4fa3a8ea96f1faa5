#!/usr/bin/env bash
# Screenshots of the main window's pages: the real Podeska under Xvfb with simulated towers.
# Writes startup.png, control.png, multiple.png, commserror.png (and control-200.png at 200 %
# scaling) into the folder given as $1 (default: a new folder under /tmp) and prints it.
# Needs a build (PODESKA_BUILD_DIR, default build/), Xvfb, xdotool and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/${PODESKA_BUILD_DIR:-build}/bin
out=${1:-$(mktemp -d /tmp/podeska-shots.XXXXXX)}
mkdir -p "$out"
work=$(mktemp -d /tmp/podeska-shots-run.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

display=:$((120 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done 2>/dev/null || true

# One session: a simulated tower, the program, then the pages one after the other.
# $1: name suffix, $2: scale factor, $3: "all" or "control"
session() {
  local suffix=$1 scale=$2 which=$3
  local run=$work/run$suffix
  mkdir -p "$run/devroot"
  export PODESKA_DEVICE_ROOT=$run/devroot XDG_DATA_HOME=$run/data PODESKA_INSTANCE_LOCK=$run/instance.lock
  "$bin/podeska-towersim" --root "$PODESKA_DEVICE_ROOT" --quiet >"$run/towersim.log" 2>&1 &
  local sim=$!
  pids+=($sim)
  local ctl=$PODESKA_DEVICE_ROOT/towersim.ctl
  for _ in $(seq 50); do [[ -p $ctl ]] && break || sleep 0.1; done
  # A tower plugged in during start-up ends the start-up page at once: plug it in afterwards.
  echo "@0 unplug" >"$ctl"
  QT_SCALE_FACTOR=$scale "$bin/Podeska" >"$run/podeska.out" 2>&1 &
  local app=$!
  pids+=($app)
  local win=
  for _ in $(seq 600); do
    win=$(xdotool search --onlyvisible --name '^Velunor Podeska' 2>/dev/null | head -1) && [[ -n $win ]] && break
    sleep 0.05
  done
  shot() { import -display "$display" -window "$win" "$out/$1$suffix.png"; echo "$out/$1$suffix.png"; }
  if [[ $which == all ]]; then
    shot startup
  fi
  sleep 3 # start-up completes
  echo "@0 plug" >"$ctl"
  sleep 3 # the tower's summary arrives
  shot control
  if [[ $which == all ]]; then
    echo add >"$ctl"
    sleep 3
    shot multiple
    echo "@1 remove" >"$ctl"
    echo "@0 unplug" >"$ctl"
    sleep 1.5 # seen gone by the program
    echo "@0 silence on" >"$ctl"
    echo "@0 plug" >"$ctl"
    sleep 18 # the tower no longer answers: the link fails after its 15 s answer time-out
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
