#!/usr/bin/env bash
# `cmake --install` into a folder of its own: the layout (the program and what it starts in
# lib/podeska, the commands on the PATH as links, no tests, simulators or benchmarks, no build
# paths in the binaries), then the installed program run from its link on the PATH against the
# simulated tower, with a lesson recorded through the recording module, and the tools run through
# their links, with a firmware update that takes the administrator's key file through the link
# beside the program. The installed tree is read-only meanwhile, and nothing in it may change:
# everything the programs write lands in the user's XDG folders.
# As root, all of it runs in a throwaway root (throwaway_root.sh) whose /tmp is the machine's
# seen through the overlay: anything written outside the scratch folder and the build folder
# fails the test (not root, or without a throwaway root, it runs as it is).
# The scratch folder is kept when a check fails.
# Usage: install_tree.sh BUILD_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [[ ${1-} == --in-throwaway-root ]]; then
  build=$2
  work=$3
else
  build=$(realpath "$1")
  work=$(mktemp -d /tmp/podeska-install-tree.XXXXXX)
  if [[ $(id -u) -eq 0 ]]; then
    status=0
    "$here/throwaway_root.sh" "$work" --ro "$here/../.." --rw "$build" --keep-tmp \
      --changes "$work/outside" -- "$here/install_tree.sh" --in-throwaway-root "$build" "$work" ||
      status=$?
    if ((status != 77)); then
      ((status == 0)) || exit $status
      [[ ! -s $work/outside ]] || fail "written outside the scratch and build folders:"$'\n'"$(cat "$work/outside")"
      rm -rf "$work"
      exit 0
    fi
    echo "(run as it is)"
  fi
fi
bin=$build/bin
source "$here/session.sh"
cleanup() {
  session_cleanup
  chmod -R u+w "$work" 2>/dev/null || true
}
trap cleanup EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
cd "$prefix"

# The private folder holds exactly the program and what it starts.
expected="Default.VNLayout
Main-1.N.jar
Podeska
VelunorRecorder
avctl
fendrel-imgtool
jre
keyset1.txt
libfendrel.so
towerctl"
actual=$(ls lib/podeska | sed 's/^Main-1\.[0-9]*\.jar$/Main-1.N.jar/')
[[ $actual == "$expected" ]] || fail "lib/podeska holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
for command in podeska towerctl avctl fendrel-imgtool; do
  [[ -x bin/$command && -L bin/$command ]] || fail "bin/$command is not a link to a program"
done
[[ $(readlink bin/podeska) == ../lib/podeska/Podeska ]] || fail "bin/podeska links to $(readlink bin/podeska)"
[[ -f lib/podeska/libfendrel.so && ! -x lib/podeska/libfendrel.so ]] || fail "libfendrel.so is executable"
[[ -f include/fendrel.h ]] || fail "no include/fendrel.h"
[[ -f lib/podeska/jre/lib/server/libjvm.so ]] || fail "jre ($(readlink lib/podeska/jre)) holds no lib/server/libjvm.so"
[[ $(realpath -m lib/podeska/keyset1.txt) == "$prefix/etc/podeska/keyset1.txt" ]] ||
  fail "keyset1.txt links to $(readlink lib/podeska/keyset1.txt)"
[[ ! -e etc ]] || fail "the installed tree carries a key: $(find etc)"
if find . | grep -Ei 'test|sim|bench|fuzz'; then fail "tests, simulators or benchmarks are installed"; fi
for file in lib/podeska/*; do
  [[ -f $file && ! -L $file ]] && file -b "$file" | grep -q ELF || continue
  runpath=$(readelf -d "$file" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  [[ -z $runpath || $runpath == '$ORIGIN' ]] || fail "$file searches libraries in $runpath"
  if ldd "$file" | grep 'not found'; then fail "$file misses libraries"; fi
done

# The administrator places the key file; the link beside the program leads to it.
mkdir -p etc/podeska
head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n' >etc/podeska/keyset1.txt

# Run it: read-only, from the link on the PATH, with the recording module. Nothing in the tree
# changes; the recording lands in the folder the settings name.
chmod -R a-w "$prefix"
before=$(tree_state "$prefix")
session_start
export PATH=$prefix/bin:$PATH
# The tools find the program's folder through their links: avctl reads Default.VNLayout there
# while the user has no layout of their own.
[[ ! -e $XDG_DATA_HOME/Velunor/VNPodeska/ControlLayout.VNLayout ]] || fail "the user has a layout"
avctl list >"$work/avctl.out" 2>&1 || fail "avctl list: $(cat "$work/avctl.out")"
podeska_start podeska
podeska_record
ls "$work"/recordings/*.mp4 >/dev/null 2>&1 || fail "no recording in $work/recordings"
podeska_stop
towerctl status >"$work/towerctl.out" 2>&1 || fail "towerctl status: $(cat "$work/towerctl.out")"
# A firmware update copies the administrator's key file into the user's data folder.
image=$work/7314_A_en-US_1_52.bin.qbm
{ printf oxem; head -c 5000 /dev/urandom; } >"$image"
towerctl firmware update "$image" --server http://127.0.0.1:9/ >"$work/update.out" 2>&1 ||
  fail "towerctl firmware update: $(cat "$work/update.out")"
cmp -s etc/podeska/keyset1.txt "$XDG_DATA_HOME/Velunor/VNPodeska/keyset1.txt" ||
  fail "the key file did not reach the user's data folder"
after=$(tree_state "$prefix")
[[ $before == "$after" ]] || fail "the installed tree changed while the program ran:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
outside=$(cd "$HOME" && find . -type f | grep -v '^\./\.local/share/\|^\./\.config/\|^\./\.cache/\|^\./\.local/state/' || true)
[[ -z $outside ]] || fail "written into the home folder outside the XDG folders: $outside"
session_cleanup
chmod -R u+w "$work"
# In a throwaway root the caller removes the scratch folder, which holds its mount point.
[[ ${1-} == --in-throwaway-root ]] || rm -rf "$work"
echo "ok: layout; a run with a recording and a firmware update left the installed tree as it was"
