#!/usr/bin/env bash
# scripts/run-device on one-line scripts, in the armhf build's suite: the
# device's word size under the device profile, and the script's exit status
# as the run's.
#   run_device.sh SOURCE_DIR
set -euo pipefail
root="$1"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
run() {  # script
    (cd "$folder" && env HOME="$folder" XDG_DATA_HOME="$folder/data" XDG_CONFIG_HOME="$folder/config" \
         KESTRUNE_DISPLAY=none "$root/scripts/run-device" "$1")
}
echo 'import sys; n = 31; print sys.maxint, type(sys.maxint + 1).__name__, hex(-1), 1 << n' >"$folder/maxint.py"
out="$(run maxint.py)"
if [ "$out" != "2147483647 long 0xffffffff -2147483648" ]; then
    echo "run-device printed: $out" >&2
    exit 1
fi
echo 'import sys; sys.exit(5)' >"$folder/exits.py"
status=0
run exits.py || status=$?
if [ "$status" != 5 ]; then
    echo "run-device ended with $status, the script with 5" >&2
    exit 1
fi
echo "run-device: the device's word size, and the script's status"
