#!/usr/bin/env bash
# Configures and builds into ./build (Release with debug info, warnings as errors).
# Arguments name build targets: `scripts/build.sh programs` builds what ./run.sh starts;
# without arguments everything is built, tests and benchmarks included.
set -euo pipefail
cd "$(dirname "$0")/.."
builddir=${PODESKA_BUILD_DIR:-build}
if [[ ! -f $builddir/build.ninja ]]; then
  launcher=()
  # Rebuilds after a change are much quicker with a compiler cache, where one is installed.
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPODESKA_WERROR=ON "${launcher[@]}"
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$builddir" -j"$(nproc)" "${targets[@]}"
