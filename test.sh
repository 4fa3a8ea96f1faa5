#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
builddir=${PODESKA_BUILD_DIR:-build}
cd "$builddir"
# Integration tests share two cores with real JVMs, ptys and TFTP clients; a case that fails
# under that load gets one more run, and both runs are in the log.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
