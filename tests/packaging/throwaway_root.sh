#!/usr/bin/env bash
# Runs a command as root in a throwaway copy of this machine, so that whatever it does (dpkg
# installs and purges, files written anywhere) leaves the real system as it was:
# - a mount and a PID namespace of its own: the mounts below vanish with it, and when the command
#   ends the kernel ends every process it left behind;
# - an overlay over / whose changes live in a tmpfs, chrooted into;
# - /proc of the namespace; /sys and /dev read-only from the host; /run, /tmp, /dev/shm and
#   /dev/pts empty and private (no udev, no system bus, no X server of the host's /tmp);
# - SCRATCH, a folder of the host, bound at its own path and writable: logs and kept evidence land
#   there. SCRATCH/.throwaway is the layers' mount point.
# - --ro PATH (read-only) and --rw PATH (writable) bind more host folders at their own paths, in
#   the order given, e.g. the sources and the build read-only and the build's output folder
#   writable within it.
# With --keep-tmp, /tmp is the overlay's like any other folder, so --changes sees what was written
# there too. --changes FILE writes the paths the command created, changed or deleted outside the
# bound folders (from the overlay's upper layer) into FILE, one a line; a folder of the host
# whose mode or owner alone changed is not seen.
# The command starts in the current folder. Inside, /run/throwaway-root exists.
# Exit 77 (skipped) when the machine cannot do it: not root, no unshare, no overlay over /, or
# /usr, /etc or /var on file systems of their own (an overlay over / would not hold them).
# Usage: throwaway_root.sh SCRATCH [--ro PATH]... [--rw PATH]... [--keep-tmp] [--changes FILE]
#        -- COMMAND [ARG]...
set -euo pipefail

if [[ ${1-} == --inside ]]; then
  # In the new namespaces, still on the host's file systems.
  shift
  scratch=$1 keep_tmp=$2 changes=$3 nbinds=$4
  shift 4
  binds=("${@:1:nbinds}")
  shift "$nbinds"
  [[ $1 == -- ]] && shift
  layers=$scratch/.throwaway
  mount -t tmpfs -o mode=0755 throwaway "$layers"
  mkdir "$layers/upper" "$layers/work" "$layers/root"
  if ! mount -t overlay throwaway -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" \
    "$layers/root" 2>"$layers/overlay.err"; then
    echo "An overlay over / cannot be mounted here: $(cat "$layers/overlay.err")"
    exit 77
  fi
  root=$layers/root
  ro_bind() {
    mount --bind "$1" "$2"
    mount -o remount,bind,ro "$2"
  }
  mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
  ro_bind /sys "$root/sys"
  ro_bind /dev "$root/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  # Terminals of its own (the simulated tower is one); /dev/ptmx opens the instance beside it.
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,nosuid,noexec devpts "$root/dev/pts"
  mount -t tmpfs -o mode=0755,nosuid,nodev run "$root/run"
  touch "$root/run/throwaway-root"
  [[ $keep_tmp == yes ]] || mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
  mkdir -p "$root$scratch"
  mount --bind "$scratch" "$root$scratch"
  for bind in "${binds[@]}"; do
    mode=${bind%%:*} path=${bind#*:}
    mkdir -p "$root$path"
    if [[ $mode == ro ]]; then ro_bind "$path" "$root$path"; else mount --bind "$path" "$root$path"; fi
  done
  status=0
  chroot "$root" /bin/bash -c 'cd -- "$1" 2>/dev/null || cd /; shift; exec "$@"' throwaway "$PWD" "$@" ||
    status=$?
  if [[ -n $changes ]]; then
    # The upper layer holds what the command wrote (a deleted entry is a character device 0/0)
    # and the folders above it. A folder that exists on the host is a change only through its
    # entries: a file made and removed again in /tmp leaves /tmp behind in the upper layer.
    (cd "$layers/upper" && find . -mindepth 1 -printf '/%P\n' | sort) | while IFS= read -r path; do
      if [[ -d $layers/upper$path && ! -L $layers/upper$path && -d $path && ! -L $path ]]; then
        continue
      fi
      echo "$path"
    done >"$changes"
  fi
  exit $status
fi

scratch=${1:?usage: throwaway_root.sh SCRATCH [--ro PATH]... [--rw PATH]... -- COMMAND...}
shift
binds=() keep_tmp=no changes=
while (($#)); do
  case $1 in
  --ro | --rw)
    binds+=("${1#--}:$(realpath "$2")")
    shift 2
    ;;
  --keep-tmp)
    keep_tmp=yes
    shift
    ;;
  --changes)
    changes=$(realpath -m "$2")
    shift 2
    ;;
  --)
    shift
    break
    ;;
  *) break ;;
  esac
done
(($#)) || {
  echo "no command" >&2
  exit 2
}
if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null || ! command -v chroot >/dev/null; then
  echo "A throwaway root needs root, unshare and chroot"
  exit 77
fi
for dir in /usr /etc /var; do
  if mountpoint -q "$dir"; then
    echo "$dir is a file system of its own: an overlay over / would not hold it"
    exit 77
  fi
done
scratch=$(realpath "$scratch")
mkdir -p "$scratch/.throwaway"
status=0
# --kill-child: should this script be killed, the namespace's first process goes too, and with it
# every process inside.
unshare --mount --propagation private --pid --fork --kill-child -- \
  "$0" --inside "$scratch" "$keep_tmp" "$changes" "${#binds[@]}" "${binds[@]}" -- "$@" || status=$?
rmdir "$scratch/.throwaway" 2>/dev/null || true
exit $status
