#!/usr/bin/env bash
# Builds the podeska .deb: configures the build folder (the first time, for the prefix /usr),
# builds what the package holds and packs the installed tree with CPack. Prints the package's path.
# Usage: scripts/build-deb.sh [BUILD_FOLDER]   (default: $PODESKA_BUILD_DIR, else build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
builddir=${1:-${PODESKA_BUILD_DIR:-build-deb}}
[[ $builddir == /* ]] || builddir=$PWD/$builddir

if [[ ! -f $builddir/build.ninja ]]; then
  # Debian's hardening flags, as its own packages get them: stack protector, fortified functions,
  # read-only relocations bound at start.
  if command -v dpkg-buildflags >/dev/null; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
    export CFLAGS CXXFLAGS LDFLAGS
  fi
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPODESKA_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}"
fi

# What the package holds (see packaging/CMakeLists.txt); the translations when they are built.
targets=(Podeska VelunorRecorder recmodule recmodule_runtime fendrel towerctl avctl fendrel-imgtool)
available=$(cmake --build "$builddir" --target help | sed -n 's/^\([^: ]*\):.*/\1/p')
build=()
for t in "${targets[@]}" translations; do
  if grep -qx "$t" <<<"$available"; then build+=(--target "$t"); fi
done
cmake --build "$builddir" -j"$(nproc)" "${build[@]}"

rm -rf "$builddir/package"
(cd "$builddir" && cpack --config CPackConfig.cmake -G DEB >"$builddir/cpack.log" 2>&1) || {
  cat "$builddir/cpack.log" >&2
  exit 1
}
deb=$(ls "$builddir"/package/podeska_*.deb)
echo "$deb"
