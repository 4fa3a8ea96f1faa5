# A user's session for an installed Podeska (source it; bash): an X server (Xvfb), the simulated
# tower, and XDG folders of its own, with the settings of a fresh user who has switched on the log
# lines the checks wait for. The program under test is whatever command is given to podeska_start,
# so the same session serves an installed tree and an installed package.
# Needs: $bin (the build's bin folder with podeska-towersim) and $work (an empty scratch folder).

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
wait_for_hint="see $work"

session_pids=()
session_cleanup() {
  for p in "${session_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# session_start: the X server, the tower, the folders and the settings.
session_start() {
  export HOME=$work/home
  export XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
  export XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$work/recordings"
  chmod 700 "$XDG_RUNTIME_DIR"

  start_xvfb 1280x800 "$work"
  session_pids+=("$xvfb_pid")

  export PODESKA_DEVICE_ROOT=$work/devroot
  mkdir -p "$PODESKA_DEVICE_ROOT"
  "$bin/podeska-towersim" --root "$PODESKA_DEVICE_ROOT" >"$work/towersim.log" 2>&1 &
  session_pids+=($!)
  wait_for 20 "the simulated tower" test -p "$PODESKA_DEVICE_ROOT/towersim.ctl"

  # The recording module listens on a free port, so another Podeska on this computer does not
  # take it for a stale module of its own; update checks go to a closed loopback port.
  local port
  port=$(free_port)
  options=$XDG_DATA_HOME/Velunor/VNPodeska/Options.ini
  log=$XDG_DATA_HOME/Velunor/VNPodeska/diagnostic.log
  mkdir -p "$(dirname "$options")"
  printf '[Vadu]\nvaduStorage=%s\nvaduLastCaptureType=0\ntrelmPort=%s\n' "$work/recordings" "$port" >"$options"
  printf '[General]\nvelunorServerURL=http://127.0.0.1:9/\nshowWelcomeWindow=0\n' >>"$options"
  printf '[Logging]\nGeneralLogging=1\nLogTypeTowerManager=1\nLogTypeTrelm=1\nLogTypeTrelmXMLResults=1\n' >>"$options"
  export PODESKA_UPDATE_SERVER=http://127.0.0.1:9/
  export PODESKA_INSTANCE_LOCK=$work/instance.lock
  export PODESKA_STARTUP_REPORT=$work/startup.report
  export RECMODULE_BACKEND=synthetic
}

log_lines() { [[ -f $log ]] && wc -l <"$log" || echo 0; }
logged() { [[ -f $log ]] && tail -n +"$(($1 + 1))" "$log" | grep -qE "$2"; }

# podeska_start COMMAND...: starts the program; returns once start-up is complete (the recording
# module has answered) and the tower's summary has arrived.
podeska_start() {
  local mark
  mark=$(log_lines)
  rm -f "$PODESKA_STARTUP_REPORT"
  "$@" >"$work/podeska.out" 2>&1 &
  podeska_pid=$!
  session_pids+=($podeska_pid)
  wait_for 120 "the end of start-up (recording module started)" grep -qs '^ready ' "$PODESKA_STARTUP_REPORT"
  wait_for 30 "the tower's summary" logged "$mark" 'Tower: Summary Resp: OK'
}

# podeska_record: a short lesson recorded through the tower's voice commands, encoded.
podeska_record() {
  local ctl=$PODESKA_DEVICE_ROOT/towersim.ctl mark
  mark=$(log_lines)
  timeout 5 bash -c "echo 'notify REQRECORD' >'$ctl'"
  wait_for 60 "a recording" logged "$mark" '<state>Recording</state>.*<captureSeconds>[1-9]'
  mark=$(log_lines)
  timeout 5 bash -c "echo 'notify REQSTOP' >'$ctl'"
  wait_for 120 "the recording's encoding" logged "$mark" '<state>Encoded</state>'
}

# podeska_stop: SIGTERM ends the program through its normal close sequence.
podeska_stop() {
  kill -TERM "$podeska_pid"
  wait_for 30 "the program's end" bash -c "! kill -0 $podeska_pid 2>/dev/null"
  wait "$podeska_pid" 2>/dev/null || true
}

# screenshot FILE: the whole screen.
screenshot() { import -display "$DISPLAY" -window root "$1"; }

# tree_state DIR: every entry below DIR with its type, size, time and mode (to compare).
tree_state() { find "$1" -printf '%p %y %s %T@ %m %l\n' | sort; }
