#!/usr/bin/env bash
# Fails when a file of the program includes a header from a layer it may not use: each library
# folder below lists the folders whose headers it may include (itself, and what it links).
# Window-free layers may not include Qt Gui or Qt Widgets headers either.
set -uo pipefail
app=${1:?usage: layers_check.sh <app folder>}
common=$app/../common
qt=$(dirname "$(find /usr/include -maxdepth 3 -type d -name QtWidgets -path '*qt6*' | head -1)")

declare -A allowed=(
  [base]="base"
  [system]="base system"
  [tower/core]="base tower/core @common"
  [capture/core]="base capture/core"
  [lesson]="base tower/core capture/core lesson @common"
  [av/core]="base av/core"
  [firmware/core]="base firmware/core tower/core @common @fendrel"
  [mainwindow/core]="base mainwindow/core"
  [shell/core]="base tower/core capture/core shell/core @common"
  [selfupdate/core]="base selfupdate/core"
  [widgets]="base widgets"
  [tower/ui]="base widgets tower/core tower/ui @common"
  [capture/ui]="base widgets capture/core capture/ui"
  [av/ui]="base widgets av/core av/ui"
  [firmware/ui]="base system widgets capture/core firmware/core firmware/ui tower/core @common"
  [shell/ui]="base widgets shell/core shell/ui"
  [selfupdate/ui]="base widgets selfupdate/core selfupdate/ui"
  [settings/ui]="base system widgets capture/core capture/ui settings/ui"
  [mainwindow/ui]="base system tower/core capture/core lesson av/core firmware/core mainwindow/core shell/core selfupdate/core widgets tower/ui capture/ui av/ui firmware/ui shell/ui selfupdate/ui settings/ui mainwindow/ui @common"
  [podeska]="base system tower/core capture/core lesson av/core firmware/core mainwindow/core shell/core selfupdate/core widgets tower/ui capture/ui av/ui firmware/ui shell/ui selfupdate/ui settings/ui mainwindow/ui podeska @common"
)
windowless=" base system tower/core capture/core lesson av/core firmware/core mainwindow/core shell/core selfupdate/core "

# Which folder holds each header of the program.
declare -A owner=()
for layer in "${!allowed[@]}"; do
  for h in "$app/$layer"/*.h; do
    [[ -e $h ]] && owner[$(basename "$h")]=$layer
  done
done
for h in "$common"/*.h; do
  [[ -e $h ]] && owner[$(basename "$h")]=@common
done
# The firmware library's public header, for the layer that drives the library.
owner[fendrel.h]=@fendrel

failures=0
for layer in "${!allowed[@]}"; do
  for f in "$app/$layer"/*.h "$app/$layer"/*.cpp; do
    [[ -e $f ]] || continue
    while IFS= read -r line; do
      header=${line#*\"}
      header=${header%%\"*}
      from=${owner[$(basename "$header")]:-}
      if [[ $header == */* ]]; then
        echo "$f: include by path \"$header\" (include by name; the link decides where it comes from)"
        failures=$((failures + 1))
      elif [[ -z $from ]]; then
        echo "$f: \"$header\" is not a header of the program"
        failures=$((failures + 1))
      elif [[ " ${allowed[$layer]} " != *" $from "* ]]; then
        echo "$f: \"$header\" belongs to $from, which $layer may not use"
        failures=$((failures + 1))
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f")
    if [[ $windowless == *" $layer "* && -n $qt ]]; then
      while IFS= read -r line; do
        header=${line#*<}
        header=${header%%>*}
        if [[ -e $qt/QtWidgets/$header || -e $qt/QtGui/$header || $header == QtWidgets/* || $header == QtGui/* ]]; then
          echo "$f: <$header> is a window header in the window-free layer $layer"
          failures=$((failures + 1))
        fi
      done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$f")
    fi
  done
done

# Every folder with sources is a layer of the table.
while IFS= read -r dir; do
  layer=${dir#"$app"/}
  if [[ -z ${allowed[$layer]:-} ]]; then
    echo "$dir: holds sources but is no layer of this check"
    failures=$((failures + 1))
  fi
done < <(find "$app" -name '*.cpp' -printf '%h\n' | sort -u)

if ((failures)); then
  echo "$failures include(s) cross the layers"
  exit 1
fi
echo "layers: every include follows the link dependencies"
