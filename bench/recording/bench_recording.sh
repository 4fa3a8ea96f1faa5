#!/usr/bin/env bash
# Recording benchmark: what a real recording costs.
#
#   bench/recording/bench_recording.sh [build folder (default: build)] [seconds (default: 30)]
#
# Starts a 1280x720 Xvfb screen with a moving test picture, a private PulseAudio server whose
# null sink plays a tone, and the recording module through VelunorRecorder. It records screen
# and sound at 15 frames per second and full width for the given time and reports
#   cpu     - CPU time of the module's process and its ffmpeg children while recording, as a
#             share of one core (utime + stime from /proc/<pid>/stat)
#   encode  - the encoding's speed as a multiple of real time (recorded seconds / encoding time)
# then shuts everything down. Needs Xvfb, ffmpeg (ffplay for the moving picture), pulseaudio,
# pactl and curl.
set -euo pipefail
cd "$(dirname "$0")/../.."
source "$PWD/scripts/lib.sh"
build=${1:-build}
seconds=${2:-30}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((300 + $$ % 300))
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export HOME=$work PULSE_RUNTIME_PATH=$work/pulse PULSE_SERVER=unix:$work/pulse.sock
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
  -L "module-null-sink sink_name=bench" -L "module-sine sink=bench frequency=440" >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
export DISPLAY=$display
if command -v ffplay >/dev/null; then
  SDL_AUDIODRIVER=dummy ffplay -loglevel error -noborder -left 0 -top 0 -f lavfi -i testsrc=size=1280x720:rate=15 \
    >/dev/null 2>&1 &
  pids+=($!)
fi

port=$(free_port)
# The module obeys only requests with the secret of its start. curl reads the header from a file
# of this user's, as a command line is for every account to read.
token=$(od -An -tx1 -N32 /dev/urandom | tr -d ' \n')
(umask 077 && printf 'Authorization: Bearer %s\n' "$token" >"$work/authorization")
(cd "$bin" && RECMODULE_BACKEND=ffmpeg PODESKA_MODULE_TOKEN=$token exec ./VelunorRecorder -port="$port" \
  -tmpdir="$work/temp" -pid=$$) &
module=$!
pids+=($module)
ask() { curl -s -H @"$work/authorization" "http://127.0.0.1:$port/$1"; }
for _ in $(seq 300); do ask GetCaptures >/dev/null && break; sleep 0.1; done

source=$(ask GetAudioDevices | grep -o '<id>[0-9]*</id><name>Monitor of Null Output' | grep -o '[0-9]*' | head -1)
mkdir -p "$work/out"
answer=$(ask "StartCapture?captureType=audiovideo&audioDeviceId=$source&encodeFramesPerSec=15&encodeMaxWidth=1280&outputPath=$work/out/bench.mp4")
id=$(grep -o '<captureId>[^<]*' <<<"$answer" | cut -c12-)
[[ -n $id ]] || { echo "StartCapture failed: $answer" >&2; exit 1; }

# CPU ticks of the module and every process below it.
ticks() {
  local total=0 p
  local tree=("$module")
  for p in $(ps -o pid= --ppid "$module" 2>/dev/null); do
    tree+=("$p" $(ps -o pid= --ppid "$p" 2>/dev/null))
  done
  for p in "${tree[@]}"; do
    [[ -r /proc/$p/stat ]] || continue
    read -r -a f < <(sed 's/.*) //' "/proc/$p/stat")
    total=$((total + f[11] + f[12]))
  done
  echo "$total"
}
sleep 2 # past ffmpeg's start
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
s1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
cpu=$(python3 -c "print(f'{100 * ($t1 - $t0) / $hz / ($s1 - $s0):.1f}')")

e0=$(date +%s.%N)
ask "EncodeCapture?captureId=$id" >/dev/null
until ask GetCaptures | grep -q "<state>Encoded</state>\|<state>EncodingError</state>"; do sleep 0.1; done
e1=$(date +%s.%N)
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out/bench.mp4")
speed=$(python3 -c "print(f'{$duration / ($e1 - $e0):.1f}')")
ask Shutdown >/dev/null || true

echo "cpu     module and ffmpeg while recording 1280x720 at 15 fps with sound: $cpu % of one core"
echo "encode  $duration s recorded, encoded at ${speed}x real time"
