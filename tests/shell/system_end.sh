#!/usr/bin/env bash
# The system can always end the program. Podeska runs with the real recording module and the
# simulated tower in a session without a sound server: under Xvfb and on the offscreen platform it
# reaches the control page behind the "no suitable audio devices" box, and SIGTERM ends it within
# 5 s with exit status 0, its options saved, its lock file gone and no process of its own left.
# SIGTERM also ends it while start-up waits for a recording module that does not answer.
# The scratch folder is kept when a check fails.
# Usage: system_end.sh BIN_FOLDER
set -euo pipefail
bin=$1
work=$(mktemp -d /tmp/podeska-system-end.XXXXXX)
source "$(dirname "$0")/../packaging/session.sh"
trap session_cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for need in java ffmpeg; do
  command -v "$need" >/dev/null || {
    echo "SKIP: $need is not installed (scripts/deps.sh installs it)"
    exit 77
  }
done
[[ -x $bin/VelunorRecorder && -e $bin/jre ]] || {
  echo "SKIP: the launcher and its runtime are not built beside the program"
  exit 77
}

session_start
# No sound server: none named, none started on demand, a runtime folder where none listens.
unset PULSE_SERVER PULSE_RUNTIME_PATH
mkdir -p "$XDG_CONFIG_HOME/pulse"
echo 'autospawn = no' >"$XDG_CONFIG_HOME/pulse/client.conf"
export RECMODULE_BACKEND=ffmpeg
temp=$work/moduletemp
mkdir -p "$temp"
printf '[Vadu]\nTrelmTempPath=%s\n' "$temp" >>"$options"
ini_before=$(cat "$options")
lock=$PODESKA_INSTANCE_LOCK

# own_processes: processes started by this run of the program (they carry its tag).
tag=
own_processes() { grep -lsa "PODESKA_RUN_TAG=$tag" /proc/[0-9]*/environ | cut -d/ -f3 || true; }

# start PLATFORM NAME: the program with a tag of its own in the background.
start() {
  tag=$2-$RANDOM$RANDOM
  rm -f "$PODESKA_STARTUP_REPORT" "$log"
  cp /dev/null "$work/$2.err"
  PODESKA_RUN_TAG=$tag QT_QPA_PLATFORM=$1 "$bin/Podeska" >"$work/$2.out" 2>"$work/$2.err" &
  podeska_pid=$!
}

# end_by_sigterm NAME: SIGTERM, then the checks of a clean end.
end_by_sigterm() {
  [[ -f $lock && ! -L $lock ]] || fail "$1: no instance lock file while the program runs"
  [[ $(stat -c %a "$lock") == 644 ]] || fail "$1: the lock file has mode $(stat -c %a "$lock")"
  local running started=$EPOCHREALTIME status=0
  running=$(own_processes)
  kill -TERM "$podeska_pid"
  wait "$podeska_pid" || status=$?
  local ms=$(((${EPOCHREALTIME/./} - ${started/./}) / 1000))
  echo "$1: ended $ms ms after SIGTERM with status $status"
  ((status == 0)) || fail "$1: exit status $status; see $work/$1.err"
  ((ms <= 5000)) || fail "$1: the end took $ms ms"
  grep -q '^Name0=MainForm' "$options" || fail "$1: the options were not saved"
  [[ ! -e $lock ]] || fail "$1: the lock file was left behind"
  ! grep -q 'did not finish in time' "$work/$1.err" || fail "$1: the close sequence did not finish"
  # Children that ended are reaped too: not even a zombie is left.
  local left p
  left=$(own_processes)
  for p in $running; do [[ ! -e /proc/$p ]] || left+=" $p"; done
  [[ -z ${left// /} ]] || fail "$1: processes left: $(ps -o pid,stat,args -p "$(echo $left | tr ' ' ,)")"
}

for platform in xcb offscreen; do
  printf '%s\n' "$ini_before" >"$options"
  start "$platform" "$platform"
  wait_for 120 "$platform: the end of start-up" grep -qs '^ready ' "$PODESKA_STARTUP_REPORT"
  wait_for 30 "$platform: the tower's summary" logged 0 'Tower: Summary Resp: OK'
  grep -q 'There are no suitable audio devices on this computer' "$log" ||
    fail "$platform: the missing sound input is not in the log"
  if [[ $platform == offscreen ]]; then
    grep -q 'There are no suitable audio devices on this computer' "$work/$platform.err" ||
      fail "offscreen: the missing sound input is not on standard error"
  fi
  end_by_sigterm "$platform"
done

# A module that does not answer holds start-up on its busy page; the end does not wait for it.
printf '%s\n' "$ini_before" >"$options"
export RECMODULE_BACKEND=synthetic
echo 'answerDelayMs=600000' >"$temp/recmodule.control"
start offscreen startup
wait_for 60 "startup: the recording module's start" logged 0 'Trelm Running OK'
grep -qs '^ready ' "$PODESKA_STARTUP_REPORT" && fail "startup: start-up completed with a silent module"
end_by_sigterm startup
grep -q 'The system asked the program to end (state Startup)' "$log" || fail "startup: not ended during start-up"
session_cleanup
rm -rf "$work"
echo "PASS"
