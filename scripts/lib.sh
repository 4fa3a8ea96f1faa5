# Shell helpers shared by run.sh and the scripts in this folder (source it; bash only).

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds; after SECONDS it
# ends the script with "WHAT did not happen within SECONDS s" followed by $wait_for_hint.
wait_for_hint=
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= end)); then
      echo "$what did not happen within $limit s${wait_for_hint:+; $wait_for_hint}" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# start_xvfb WIDTHxHEIGHT FOLDER: an X server on a display it picks itself (it writes the number
# into FOLDER/display once it accepts clients; its log is FOLDER/xvfb.log). Exports DISPLAY and
# sets xvfb_pid.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$2/display" >"$2/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 "the X server's start" grep -qsx '[0-9]\+' "$2/display"
  export DISPLAY=:$(head -1 "$2/display")
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on at the moment.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# render_picture SVG WIDTH HEIGHT PNG: renders SVG at WIDTHxHEIGHT into PNG, and at twice that size
# into its "@2x" twin beside it (used on 200 % displays). Needs ImageMagick with an SVG reader
# (librsvg2-bin).
render_picture() {
  local svg=$1 w=$2 h=$3 png=$4
  convert -background none -density 384 "$svg" -resize "${w}x${h}" -strip "$png"
  convert -background none -density 384 "$svg" -resize "$((w * 2))x$((h * 2))" -strip "${png%.png}@2x.png"
}

# render_pictures NAME:SIZE...: renders svg/NAME.svg into png/NAME.png (and png/NAME@2x.png) of
# the current folder; SIZE is the size at 100 %, N for a square or WxH.
render_pictures() {
  local entry name size
  mkdir -p png
  for entry in "$@"; do
    name=${entry%%:*}
    size=${entry#*:}
    [[ $size == *x* ]] || size=${size}x${size}
    render_picture "svg/$name.svg" "${size%x*}" "${size#*x}" "png/$name.png"
  done
  echo "Rendered $# pictures into $(pwd)/png"
}
