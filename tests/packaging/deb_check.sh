#!/usr/bin/env bash
# Builds the .deb with scripts/build-deb.sh and checks it: lintian without errors (its warnings
# are printed), the control fields (version, run-time dependencies and no build tools), the
# maintainer scripts (present, and none that could touch users' files), stripped binaries, and the
# shipped menu entry and AppStream metadata through their validators.
# The scratch folder is kept when a check fails.
# Usage: deb_check.sh BUILD_FOLDER PROJECT_VERSION
set -euo pipefail
build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/podeska-deb-check.XXXXXX)
# Temporary files land in the scratch folder: lintian leaves one of its own behind otherwise.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

deb=$("$here/../../scripts/build-deb.sh" "$build" | tail -1)
echo "package: $deb"
[[ -f $deb ]] || fail "no package"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == podeska ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version: $(field Version), the project is $version"
depends=$(field Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libnettle8 libudev1 qt6-qpa-plugins openjdk-17-jre-headless \
  ffmpeg pulseaudio-utils; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
if grep -E -- '-dev\b|-jdk\b|-jdk-|(^|, )(build-essential|cmake|ninja-build|gcc|g\+\+|clang|pkg-config)\b' <<<"$depends"; then
  fail "Depends names build tools"
fi
for field_name in Section Maintainer Homepage Description; do
  [[ -n $(field "$field_name") ]] || fail "no $field_name field"
done

# Maintainer scripts (udev applying the rule to a tower plugged in, after install and removal)
# stay away from the users' files.
dpkg-deb -e "$deb" "$work/control"
[[ -x $work/control/postinst && -x $work/control/postrm ]] || fail "no postinst or postrm: $(ls "$work/control")"
for script in preinst postinst prerm postrm; do
  [[ -f $work/control/$script ]] || continue
  if grep -nE 'home|XDG|HOME|Velunor|VNPodeska|\brm\b|\bmv\b|find ' "$work/control/$script"; then
    fail "$script may touch the users' files"
  fi
done

dpkg-deb -x "$deb" "$work/root"
while read -r file; do
  file -b "$file" | grep -q 'not stripped' && fail "$file is not stripped"
done < <(find "$work/root" -type f -exec sh -c 'file -b "$1" | grep -q ELF' _ {} \; -print)

desktop-file-validate "$work"/root/usr/share/applications/*.desktop 2>&1 | tee "$work/desktop.out"
if grep -Ei 'error|warning' "$work/desktop.out"; then fail "desktop-file-validate"; fi
metainfo=$(ls "$work"/root/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo lists no release $version"

# lintian: errors fail; the warnings left are printed for the record.
lintian --fail-on error --display-info "$deb" | tee "$work/lintian.out" || fail "lintian reports errors"
rm -rf "$work"
echo "ok: $deb"
