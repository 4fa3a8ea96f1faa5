#!/bin/sh
# Runs fendrel-imgtool as a manufacturing script would and checks its messages and exit statuses.
tool="$1"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$tool" cipher=4 genkeys=1 > "$work/out" 2>&1
[ $? -eq 19 ] || fail "two parameters: exit status $? instead of 19"
grep -qx "missing params need 9 but only got 2" "$work/out" || fail "two parameters: $(cat "$work/out")"

head -c 5000 /dev/urandom > "$work/raw.bin"
"$tool" --log "$work/winztl.log" cipher=6 genkeys=1 infile="$work/raw.bin" outfile="$work/out.img" \
    keyfile="$work/keys.txt" version=7.1 startaddr=0x20000 passphrase=factory hdrpad=32 > "$work/out" 2>&1
status=$?
[ $status -eq 0 ] || fail "prepare: exit status $status: $(cat "$work/out")"
grep -qx "Burn File Success" "$work/out" || fail "prepare: $(cat "$work/out")"
[ "$(wc -c < "$work/out.img")" -eq 5232 ] || fail "prepare: output of $(wc -c < "$work/out.img") bytes"
grep -q "processed $work/out.img prepended header" "$work/winztl.log" || fail "prepare: no log line"

"$tool" cipher=6 genkeys=0 infile="$work/raw.bin" outfile="$work/out.img" keyfile="$work/none.txt" \
    version=7.1 startaddr=0x20000 passphrase=factory hdrpad=32 > "$work/out" 2>&1
status=$?
[ $status -eq 255 ] || fail "missing key file: exit status $status"
grep -qx "Key File $work/none.txt Open Failed" "$work/out" || fail "missing key file: $(cat "$work/out")"
echo "fendrel-imgtool command line checks passed"
