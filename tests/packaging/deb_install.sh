#!/usr/bin/env bash
# The .deb of packaging_deb installed, used, upgraded and purged in a throwaway root
# (throwaway_root.sh: an overlay over / in namespaces of its own), so that the machine's own
# packages, files and users stay as they are whatever happens, even where podeska is installed:
# - a podeska the machine has is purged first, in the throwaway root only;
# - dpkg -i, then apt-get -f install from what the machine already has, never downloading;
# - udev not running there, the maintainer scripts leave udevadm alone and say nothing;
# - the program started from the menu entry's Exec line under Xvfb with the simulated tower, and a
#   screenshot taken (kept in BUILD_FOLDER/package, path printed);
# - with udev's control socket present, installing the package again over itself, as an upgrade
#   does, keeps the user's settings and has udev reload its rules and replay the serial ports'
#   events while the rule is installed; the purge does the same once the rule is gone. A udevadm
#   earlier on the PATH writes down what it is asked;
# - after the purge nothing is left in the install folders, and the user's folders are as they
#   were.
# Afterwards the machine's own podeska, if any, is checked to be as it was (dpkg's status and
# dpkg --verify).
# Needs root, dpkg, apt-get and a throwaway root (exit 77, skipped, otherwise).
# The scratch folder is kept when a check fails.
# Usage: deb_install.sh BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [[ ${1-} != --in-throwaway-root ]]; then
  build=$(realpath "$1")
  if [[ $(id -u) -ne 0 ]] || ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
    echo "Needs root, dpkg and apt-get"
    exit 77
  fi
  ls "$build"/package/podeska_*.deb >/dev/null
  host_state() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' podeska 2>/dev/null || true
    if dpkg-query -W -f='${Status}' podeska 2>/dev/null | grep -q ' installed$'; then
      dpkg --verify podeska 2>&1 || true
    fi
  }
  before=$(host_state)
  work=$(mktemp -d /tmp/podeska-deb-install.XXXXXX)
  status=0
  "$here/throwaway_root.sh" "$work" --ro "$here/../.." --ro "$build" --rw "$build/package" -- \
    "$here/deb_install.sh" --in-throwaway-root "$build" "$work" || status=$?
  after=$(host_state)
  [[ $after == "$before" ]] ||
    fail "the machine's own podeska changed; before:"$'\n'"$before"$'\n'"after:"$'\n'"$after"
  if ((status == 0)); then rm -rf "$work"; fi
  exit $status
fi

# In the throwaway root.
build=$2
work=$3
bin=$build/bin
[[ -e /run/throwaway-root && $(stat -f -c %T /) == overlayfs ]] || fail "not in a throwaway root"
deb=$(ls "$build"/package/podeska_*.deb)
source "$here/session.sh"
trap session_cleanup EXIT
# A stop from outside (ctest's time-out, Ctrl+C) ends the script through its EXIT trap too.
trap 'exit 143' TERM
trap 'exit 130' INT
export DEBIAN_FRONTEND=noninteractive

if dpkg-query -W -f='${Status}' podeska 2>/dev/null | grep -q ' installed$'; then
  echo "podeska is installed on this machine: purged in the throwaway root first"
  dpkg --purge podeska >"$work/dpkg-machine.log" 2>&1 ||
    fail "purging the machine's podeska in the throwaway root: see $work/dpkg-machine.log"
fi

# The udevadm the maintainer scripts find: it writes down its arguments and whether the rule is
# installed at that moment.
mkdir "$work/fakebin"
calls=$work/udevadm.calls
cat >"$work/fakebin/udevadm" <<END
#!/bin/sh
rule=absent
[ -e /usr/lib/udev/rules.d/70-podeska.rules ] && rule=present
echo "\$* (rule \$rule)" >>"$calls"
END
chmod +x "$work/fakebin/udevadm"
export PATH=$work/fakebin:$PATH
[[ ! -e /run/udev/control ]] || fail "udev's control socket exists in the throwaway root"

if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  # Only from what is on this machine already: a test downloads nothing. scripts/deps.sh
  # installs everything the package needs.
  apt-get -f install -y -q --no-download >>"$work/dpkg.log" 2>&1 ||
    fail "the package's dependencies are not all installed (scripts/deps.sh installs them): see $work/dpkg.log"
fi
dpkg-query -W -f='${Status}' podeska | grep -q 'install ok installed' || fail "not installed: see $work/dpkg.log"
[[ ! -e $calls ]] || fail "without udev, the install called udevadm: $(cat "$calls")"
if grep -i udev "$work/dpkg.log"; then fail "without udev, the install said something about it"; fi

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

# udev runs from here on: its control socket is there (bound, nothing listening).
mkdir -p /run/udev
perl -MSocket -e 'socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die "$!\n";
  bind($s, pack_sockaddr_un($ARGV[0])) or die "$!\n"' /run/udev/control
rule_applied="control --reload-rules (rule present)
trigger --subsystem-match=tty --action=change (rule present)"

# An upgrade (the same package again) leaves the user's settings as they are, and applies the
# rule to a tower plugged in already.
options_sum=$(sha256sum "$options")
dpkg -i "$deb" >>"$work/dpkg.log" 2>&1 || fail "installing over the installed package: see $work/dpkg.log"
[[ $(sha256sum "$options") == "$options_sum" ]] || fail "the upgrade changed $options"
[[ $(cat "$calls" 2>/dev/null) == "$rule_applied" ]] ||
  fail "the upgrade called udevadm:"$'\n'"$(cat "$calls" 2>/dev/null)"$'\n'"expected:"$'\n'"$rule_applied"

# Purge: nothing of the package is left; the user's folders are untouched. udev forgets the rule
# once it is gone; the purge that follows the removal has nothing more to undo.
user_files=$(tree_state "$HOME")
dpkg --purge podeska >>"$work/dpkg.log" 2>&1 || fail "dpkg --purge: see $work/dpkg.log"
for path in /usr/lib/podeska /usr/share/podeska /usr/bin/podeska /usr/bin/towerctl /usr/bin/avctl \
  /usr/bin/fendrel-imgtool /usr/include/fendrel.h /usr/lib/udev/rules.d/70-podeska.rules "$entry"; do
  [[ ! -e $path && ! -L $path ]] || fail "$path is left after the purge"
done
[[ $(tree_state "$HOME") == "$user_files" ]] || fail "the purge changed the user's folders"
rule_removed="$rule_applied
control --reload-rules (rule absent)
trigger --subsystem-match=tty --action=change (rule absent)"
[[ $(cat "$calls") == "$rule_removed" ]] ||
  fail "the purge called udevadm:"$'\n'"$(cat "$calls")"$'\n'"expected:"$'\n'"$rule_removed"
session_cleanup
echo "ok: installed, started from $entry, upgraded, purged, in a throwaway root"
