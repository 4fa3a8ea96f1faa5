#!/usr/bin/env bash
# Installs what is missing, builds, and starts Podeska on its embedded default: one simulated
# tower and the recording module, recording through ffmpeg. Without a display it runs under Xvfb
# with a PulseAudio server of its own (private runtime folder) whose null sink plays a tone, saves
# a screenshot of the main window, records a lesson through the tower's voice commands, prints the
# recording's path, duration and streams (ffprobe) and ends the program cleanly. Without ffmpeg or
# PulseAudio the module falls back to its synthetic backend (numbered frames, no sound) and says so.
# Each screenshot is taken once the program reports the state it shows (start-up report, log).
set -euo pipefail
cd "$(dirname "$0")"
source "$PWD/scripts/lib.sh"
scripts/deps.sh
scripts/build.sh programs
builddir=${PODESKA_BUILD_DIR:-build}
[[ $builddir == /* ]] || builddir=$PWD/$builddir
bin=$builddir/bin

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

# A firmware update server on 127.0.0.1 offering a newer image for the simulated tower (1.45,
# en-US): the main window shows its update notice, and "Update" loads the image into the tower.
# The image's name carries the locale as the tower reports it: the two are compared with case.
mkdir -p "$demo/updates"
{ printf 'oxem'; head -c 16380 /dev/urandom; } >"$demo/updates/7314_A_en-US_1_50.bin.qbm"
echo "Voice commands answer faster." >"$demo/updates/7314_A_en-US_1_50.bin.qbm.notes"
server=
if [[ -x $bin/podeska-updatesim ]]; then
  "$bin/podeska-updatesim" --folder "$demo/updates" >"$demo/updatesim.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    server=$(grep -m1 '^http://127\.0\.0\.1:' "$demo/updatesim.log" || true)
    [[ -n $server ]] && break
    sleep 0.1
  done
fi

# Keep the demo's settings and logs apart from the user's own.
export XDG_DATA_HOME=${PODESKA_DATA_HOME:-$demo/data}
# The recording module records for real (ffmpeg: the screen and a sound server's source) unless
# ffmpeg or PulseAudio is missing; RECMODULE_BACKEND=synthetic asks for numbered frames instead.
if [[ -z ${RECMODULE_BACKEND:-} ]]; then
  if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null && command -v pulseaudio >/dev/null &&
    command -v pactl >/dev/null; then
    RECMODULE_BACKEND=ffmpeg
  else
    echo "ffmpeg, ffprobe, pulseaudio or pactl is missing: the recording module uses its synthetic backend" \
      "(numbered frames, no sound)" >&2
    RECMODULE_BACKEND=synthetic
  fi
fi
export RECMODULE_BACKEND
# A fresh data folder: the demo records (screen and sound) into a folder of its own, and logs the
# states that the headless run waits for (states, the tower's answers, the recording module's).
options=$XDG_DATA_HOME/Velunor/VNPodeska/Options.ini
log=$XDG_DATA_HOME/Velunor/VNPodeska/diagnostic.log
logging=(GeneralLogging LogTypeTowerManager LogTypeTrelm LogTypeTrelmXMLResults)
if [[ ! -e $options ]]; then
  mkdir -p "$(dirname "$options")" "$demo/recordings"
  {
    # The recording module listens on a free port: a Podeska started elsewhere on this computer
    # stops whatever answers on the default port as a stale module of its own.
    port=$(free_port)
    printf '[Vadu]\nvaduStorage=%s\nvaduLastCaptureType=0\ntrelmPort=%s\n' "$demo/recordings" "$port"
    # The update checks go to the local server only, never to the maker's. The welcome window
    # would cover the main window in the demo's pictures; Help > Welcome... still opens it.
    printf '[General]\nvelunorServerURL=%s\ncheckForTorvikUpdates=1\nshowWelcomeWindow=0\n[Logging]\n' \
      "${server:-http://127.0.0.1:9/}"
    printf '%s=1\n' "${logging[@]}"
  } >"$options"
  # The key file the tower's boot loader asks for during an update; the real one ships with the
  # program, the demo makes its own.
  head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$(dirname "$options")/keyset1.txt"
fi

if [[ -n ${DISPLAY:-} ]]; then
  exec "$bin/Podeska" "$@"
fi

# The headless demo is an instance of its own: another Podeska on this computer does not count.
export PODESKA_INSTANCE_LOCK=${PODESKA_INSTANCE_LOCK:-$demo/instance.lock}
export PODESKA_STARTUP_REPORT=$demo/startup.report
for type in "${logging[@]}"; do
  if ! grep -q "^$type=1" "$options"; then
    echo "The headless demo waits on log lines that $options does not switch on ($type=1)" >&2
    exit 1
  fi
done

wait_for_hint="see $demo"
# log_lines: the number of lines in the program's log so far; logged FROM PATTERN: a line after
# the first FROM lines matches PATTERN (grep -E).
log_lines() { [[ -f $log ]] && wc -l <"$log" || echo 0; }
logged() { [[ -f $log ]] && tail -n +"$(($1 + 1))" "$log" | grep -qE "$2"; }

start_xvfb 1280x800 "$demo"
pids+=("$xvfb_pid")
display=$DISPLAY

# A sound server of the demo's own: its null sink plays a 440 Hz tone, and the sink's monitor is
# the only input the recording module finds. Its runtime folder and socket live in the demo folder.
if [[ $RECMODULE_BACKEND == ffmpeg ]]; then
  mkdir -p "$demo/pulse"
  export PULSE_SERVER=unix:$demo/pulse/native
  HOME=$demo/pulse PULSE_RUNTIME_PATH=$demo/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disallow-exit -L "module-native-protocol-unix socket=$demo/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=demo" -L "module-sine sink=demo frequency=440" >"$demo/pulse.log" 2>&1 &
  pids+=($!)
  pulse_ready() { pactl info >/dev/null 2>&1; }
  wait_for 20 "The sound server's start" pulse_ready
fi

start=$(log_lines)
"$bin/Podeska" "$@" >"$demo/podeska.out" 2>&1 &
app=$!
pids+=($app)

if ! timeout 30 xdotool search --sync --onlyvisible --name '^Velunor Podeska' >/dev/null 2>&1; then
  echo "The main window did not appear; see $demo/podeska.out" >&2
  exit 1
fi
# Start-up ends once the recording module has answered (a JVM start) and the settle time is over;
# the simulated tower is there from the start, so its summary fills the control page.
wait_for 120 "The end of start-up" grep -q '^ready ' "$PODESKA_STARTUP_REPORT"
wait_for 30 "The tower's summary" logged "$start" 'Tower: Summary Resp: OK'
if [[ -n $server ]]; then
  # The first update check runs 5 s after the tower is found; its newer image shows the notice.
  wait_for 30 "The update check's notice" logged "$start" 'isUpdateAvailable\. item highest'
fi
shot=$demo/podeska.png
import -display "$display" -window root "$shot"
echo "Screenshot saved: $shot"

# The main job: the tower's voice commands record a lesson; stop finalises it.
ctl=$PODESKA_DEVICE_ROOT/towersim.ctl
if [[ -p $ctl ]]; then
  mark=$(log_lines)
  timeout 5 bash -c "echo 'notify REQRECORD' >'$ctl'"
  # The 3 s countdown, then a recording that the module reports at six seconds or more.
  wait_for 60 "A recording of six seconds" logged "$mark" \
    '<state>Recording</state>.*<captureSeconds>([6-9]|[1-9][0-9]+)</captureSeconds>'
  import -display "$display" -window root "$demo/recording.png"
  mark=$(log_lines)
  timeout 5 bash -c "echo 'notify REQSTOP' >'$ctl'"
  wait_for 120 "The recording's encoding" logged "$mark" '<state>Encoded</state>'
  import -display "$display" -window root "$demo/finished.png"
  echo "Voice command demo: $demo/recording.png, $demo/finished.png"
  for file in "$demo"/recordings/*; do
    [[ -f $file ]] || continue
    echo "Recording: $file"
    if command -v ffprobe >/dev/null; then
      echo "  duration: $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file") s"
      ffprobe -v error -show_entries stream=index,codec_type,codec_name,width,height,sample_rate,channels \
        -of compact=p=0 "$file" | sed 's/^/  stream: /'
    fi
  done
fi

kill -TERM "$app" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "Podeska did not end within 10 s" >&2
  exit 1
fi
echo "Podeska ended cleanly. Logs: $demo"
