#!/usr/bin/env bash
# Installs the .deb of packaging_deb on this machine (dpkg -i, then apt-get -f install from what
# the machine already has, never downloading), starts the program from the menu entry's Exec line under Xvfb with the simulated
# tower, takes a screenshot (kept in BUILD_FOLDER/package, path printed), installs the package
# again over itself as an upgrade does (the user's settings stay), and purges it: nothing is left
# in the install folders, and the user's folders are as they were. The package is removed on
# every way out. Needs root (exit 77, skipped, otherwise).
# The scratch folder is kept when a check fails.
# Usage: deb_install.sh BUILD_FOLDER
set -euo pipefail
build=$1
bin=$build/bin
if [[ $(id -u) -ne 0 ]] || ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
  echo "Needs root, dpkg and apt-get"
  exit 77
fi
deb=$(ls "$build"/package/podeska_*.deb)
work=$(mktemp -d /tmp/podeska-deb-install.XXXXXX)
source "$(dirname "$0")/session.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if dpkg-query -W -f='${Status}' podeska 2>/dev/null | grep -q 'ok installed'; then
  fail "podeska is installed on this machine already; this test installs and removes its own"
fi
cleanup() {
  session_cleanup
  if dpkg-query -W podeska >/dev/null 2>&1; then dpkg --purge podeska >/dev/null || true; fi
}
trap cleanup EXIT
# A stop from outside (ctest's time-out, Ctrl+C) ends the script through its EXIT trap too.
trap 'exit 143' TERM
trap 'exit 130' INT

export DEBIAN_FRONTEND=noninteractive
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  # Only from what is on this machine already: a test downloads nothing. scripts/deps.sh
  # installs everything the package needs.
  apt-get -f install -y -q --no-download >>"$work/dpkg.log" 2>&1 ||
    fail "the package's dependencies are not all installed (scripts/deps.sh installs them): see $work/dpkg.log"
fi
dpkg-query -W -f='${Status}' podeska | grep -q 'install ok installed' || fail "not installed: see $work/dpkg.log"

# The program from the menu entry's Exec line (without field codes), found on the PATH.
entry=$(ls /usr/share/applications/*.desktop | xargs grep -l '^Exec=podeska' | head -1)
[[ -n $entry ]] || fail "no menu entry of the package"
read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[fFuUdDnNickvm]//g')"
installed_state() { tree_state /usr/lib/podeska; }
before=$(installed_state)
session_start
podeska_start "${command[@]}"
# The desktop matches the window to the entry by its class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
xdotool search --onlyvisible --class "^$wm_class\$" >/dev/null || fail "no window of the class \"$wm_class\""
shot=$build/package/podeska-installed.png
screenshot "$shot"
echo "Screenshot: $shot"
podeska_stop
[[ $before == "$(installed_state)" ]] || fail "the program changed /usr/lib/podeska"

# An upgrade (the same package again) leaves the user's settings as they are.
options_sum=$(sha256sum "$options")
dpkg -i "$deb" >>"$work/dpkg.log" 2>&1 || fail "installing over the installed package: see $work/dpkg.log"
[[ $(sha256sum "$options") == "$options_sum" ]] || fail "the upgrade changed $options"

# Purge: nothing of the package is left; the user's folders are untouched.
user_files=$(tree_state "$HOME")
dpkg --purge podeska >>"$work/dpkg.log" 2>&1 || fail "dpkg --purge: see $work/dpkg.log"
for path in /usr/lib/podeska /usr/share/podeska /usr/bin/podeska /usr/bin/towerctl /usr/bin/avctl \
  /usr/bin/fendrel-imgtool /usr/include/fendrel.h /usr/lib/udev/rules.d/70-podeska.rules "$entry"; do
  [[ ! -e $path && ! -L $path ]] || fail "$path is left after the purge"
done
[[ $(tree_state "$HOME") == "$user_files" ]] || fail "the purge changed the user's folders"
session_cleanup
rm -rf "$work"
echo "ok: installed, started from $entry, upgraded, purged"
