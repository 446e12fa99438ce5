#!/usr/bin/env bash
# scripts/run-device on small scripts, in the armhf build's suite: the
# device's word size and float repr under the device profile, set-up silent
# when the build is up to date, and the script's exit status as the run's.
#   run_device.sh SOURCE_DIR
set -euo pipefail
root="$1"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
run() {  # script
    (cd "$folder" && env HOME="$folder" XDG_DATA_HOME="$folder/data" XDG_CONFIG_HOME="$folder/config" \
         KESTRUNE_DISPLAY=none "$root/scripts/run-device" "$1")
}
printf '%s\n' 'import sys; n = 31; print sys.maxint, type(sys.maxint + 1).__name__, hex(-1), 1 << n' \
    'print [0.1, 1.1], repr(0.1), str(0.1), 1.5' >"$folder/device.py"
out="$(run device.py 2>"$folder/stderr")"
expected="2147483647 long 0xffffffff -2147483648
[0.10000000000000001, 1.1000000000000001] 0.10000000000000001 0.1 1.5"
if [ "$out" != "$expected" ]; then
    printf 'run-device printed:\n%s\ninstead of:\n%s\n' "$out" "$expected" >&2
    exit 1
fi
if [ -s "$folder/stderr" ]; then
    echo "run-device printed on stderr (its set-up is silent when the build is up to date):" >&2
    cat "$folder/stderr" >&2
    exit 1
fi
echo 'import sys; sys.exit(5)' >"$folder/exits.py"
status=0
run exits.py || status=$?
if [ "$status" != 5 ]; then
    echo "run-device ended with $status, the script with 5" >&2
    exit 1
fi
echo "run-device: the device's word size and float repr, a quiet set-up, and the script's status"
