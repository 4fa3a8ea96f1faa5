#!/usr/bin/env bash
# The tower's udev rule through `udevadm test` against fake USB serial devices: both vendor ids of
# the tower get the uaccess tag and ModemManager's ignore flag; another product or vendor gets
# neither. udevadm reads devices from /sys and rules from the system's folders, so each case runs
# in a mount namespace of its own with a fake sysfs tree and only this rule installed; SYSFS_MAGIC
# (sysfs_magic.c, preloaded) lets udev take the tree's tmpfs for sysfs.
# Usage: udev_rule.sh RULE_FILE SYSFS_MAGIC. Exit 77 (skipped) without root, unshare or udevadm.
set -euo pipefail
rule=$1
magic=$2

if [[ $(id -u) -ne 0 ]] || ! command -v udevadm >/dev/null || ! unshare -m true 2>/dev/null; then
  echo "Needs root, udevadm and mount namespaces (unshare -m)"
  exit 77
fi

# check VENDOR PRODUCT EXPECTED: EXPECTED is "match" or "none".
check() {
  local vendor=$1 product=$2 expected=$3 out
  out=$(unshare -m --propagation private bash -s "$rule" "$magic" "$vendor" "$product" <<'EOF'
set -euo pipefail
rule=$1 magic=$2 vendor=$3 product=$4
mount -t tmpfs sysfs-fake /sys
# udevadm test keeps what it found in /run/udev: a private /run keeps the system's untouched.
mount -t tmpfs run /run
for dir in /etc/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d /usr/local/lib/udev/rules.d; do
  if [[ -d $dir && ! -L $dir ]]; then mount -t tmpfs rules "$dir"; fi
done
cp "$rule" /usr/lib/udev/rules.d/

usb=/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1
tty=$usb/1-1:1.0/tty/ttyACM0
mkdir -p "$tty" /sys/bus/usb /sys/class/tty
printf 'DEVTYPE=usb_device\nPRODUCT=%s/%s/100\n' "$vendor" "$product" >"$usb/uevent"
echo "$vendor" >"$usb/idVendor"
echo "$product" >"$usb/idProduct"
ln -s ../../../../../bus/usb "$usb/subsystem"
echo DEVTYPE=usb_interface >"$usb/1-1:1.0/uevent"
ln -s ../../../../../../bus/usb "$usb/1-1:1.0/subsystem"
printf 'MAJOR=166\nMINOR=0\nDEVNAME=ttyACM0\n' >"$tty/uevent"
echo 166:0 >"$tty/dev"
ln -s ../../../../../../../../class/tty "$tty/subsystem"
ln -s ../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/tty/ttyACM0 /sys/class/tty/ttyACM0
LD_PRELOAD=$magic udevadm test --action=add /sys/class/tty/ttyACM0 2>&1
EOF
  )
  local tags mm
  tags=$(grep -m1 '^TAGS=' <<<"$out" || true)
  mm=$(grep -m1 '^ID_MM_DEVICE_IGNORE=' <<<"$out" || true)
  if ! grep -q '^SUBSYSTEM=tty$' <<<"$out"; then
    echo "FAIL $vendor:$product: udevadm did not read the fake device"
    echo "$out"
    return 1
  fi
  if grep -qi 'invalid\|failed to parse\|unknown key' <<<"$out"; then
    echo "FAIL $vendor:$product: udevadm reports a problem with the rule"
    echo "$out"
    return 1
  fi
  if [[ $expected == match ]]; then
    if [[ $tags != *:uaccess:* || $mm != ID_MM_DEVICE_IGNORE=1 ]]; then
      echo "FAIL $vendor:$product: expected the uaccess tag and ID_MM_DEVICE_IGNORE=1, got '$tags' '$mm'"
      echo "$out"
      return 1
    fi
  elif [[ $tags == *:uaccess:* || -n $mm ]]; then
    echo "FAIL $vendor:$product: the rule matched a device that is not the tower ('$tags' '$mm')"
    return 1
  fi
  echo "ok   $vendor:$product $expected"
}

status=0
check 7a51 7314 match || status=1
check 6c2e 7314 match || status=1
check 7a51 7315 none || status=1
check 1234 7314 none || status=1
exit $status
