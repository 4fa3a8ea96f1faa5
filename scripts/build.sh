#!/usr/bin/env bash
# Configures and builds into ./build (Release with debug info, warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
builddir=${PODESKA_BUILD_DIR:-build}
if [[ ! -f $builddir/build.ninja ]]; then
  cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPODESKA_WERROR=ON
fi
cmake --build "$builddir" -j"$(nproc)"
