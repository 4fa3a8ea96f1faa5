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
"$tool" --help > "$work/out" 2>&1 || fail "--help: exit status $?"
grep -q -- "--passphrase-file FILE" "$work/out" || fail "--help: $(cat "$work/out")"

# The pass phrase from standard input or a file gives the same image as on the command line.
args="cipher=4 infile=$work/raw.bin keyfile=$work/keys4.txt version=7.1 startaddr=0x20000 hdrpad=0"
printf 'factory\n' | "$tool" --passphrase-file - $args genkeys=1 outfile="$work/stdin.img" > "$work/out" 2>&1 ||
    fail "pass phrase from standard input: $(cat "$work/out")"
printf 'factory\n' > "$work/phrase"
"$tool" --passphrase-file "$work/phrase" $args genkeys=0 outfile="$work/file.img" > "$work/out" 2>&1 ||
    fail "pass phrase from a file: $(cat "$work/out")"
"$tool" $args genkeys=0 passphrase=factory outfile="$work/argv.img" > "$work/out" 2>&1 ||
    fail "pass phrase on the command line: $(cat "$work/out")"
"$tool" $args genkeys=0 passphrase=other outfile="$work/other.img" > "$work/out" 2>&1 ||
    fail "another pass phrase: $(cat "$work/out")"
cmp -s "$work/file.img" "$work/argv.img" || fail "pass phrase from a file: another image"
cmp -s "$work/stdin.img" "$work/argv.img" || fail "pass phrase from standard input: another image"
cmp -s "$work/other.img" "$work/argv.img" && fail "another pass phrase: the same image"

"$tool" --passphrase-file "$work/phrase" $args genkeys=0 passphrase=factory outfile="$work/x.img" > "$work/out" 2>&1
status=$?
[ $status -eq 2 ] || fail "pass phrase given twice: exit status $status"
"$tool" --passphrase-file "$work/none" $args genkeys=0 outfile="$work/x.img" > "$work/out" 2>&1
status=$?
[ $status -eq 2 ] || fail "missing pass phrase file: exit status $status"
grep -q "cannot read the pass phrase" "$work/out" || fail "missing pass phrase file: $(cat "$work/out")"
echo "fendrel-imgtool command line checks passed"
