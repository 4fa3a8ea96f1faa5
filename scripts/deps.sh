#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing,
# so a second run costs a dpkg query and nothing else.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev libxcb1-dev libudev-dev
  qt6-tools-dev qt6-l10n-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  nettle-dev openssl
  openjdk-17-jdk-headless
  xvfb xauth x11-utils imagemagick xdotool
  dbus
  curl tftp-hpa atftp tftpd-hpa
  ffmpeg pulseaudio pulseaudio-utils
  python3
  dpkg-dev file lintian desktop-file-utils appstream udev man-db
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root (or install them) first." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # tftpd-hpa's package starts a daemon on port 69; the tests run their own, so keep it off.
  apt-get install -y -q --no-install-recommends "${missing[@]}"
  if command -v service >/dev/null 2>&1; then service tftpd-hpa stop >/dev/null 2>&1 || true; fi
fi
