#!/usr/bin/env bash
# The set-up scripts' steps (scripts/lib/steps.sh): one line each with its
# time, the command's output in the log; a failing step names itself and its
# log, shows the log's end and stops the script; on a terminal, apt's status
# lines become a percentage on the same line.
set -euo pipefail
lib="$1/scripts/lib/steps.sh"
folder="$(mktemp -d /tmp/kestrune-steps-XXXXXX)"
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat >"$folder/run.sh" <<SH
set -euo pipefail
. "$lib"
STEP_PROGRAM=demo
half() { echo "first half"; false; echo "second half"; }
step "saying hello" "$folder/logs/ok.log" echo hello
[ "\${1:-}" = fail ] && step "failing half-way" "$folder/logs/bad.log" half
echo "after the steps"
SH

out="$(bash "$folder/run.sh" 2>&1)"
grep -qx 'demo: saying hello ... [0-9]* s' <<<"$out" || fail "no step line: $out"
grep -qx 'hello' "$folder/logs/ok.log" || fail "the output is not in the log"
[ "$(wc -l <<<"$out")" = 2 ] || fail "the step's output reached the terminal: $out"

set +e
out="$(bash "$folder/run.sh" fail 2>&1)"
status=$?
set -e
[ "$status" = 1 ] || fail "a failing step gave status $status"
grep -q "demo: failing half-way ... failed (status 1)" <<<"$out" || fail "no failure line: $out"
grep -q "demo: 'failing half-way' failed; its log: $folder/logs/bad.log" <<<"$out" || fail "the log is not named: $out"
grep -q "first half" <<<"$out" || fail "the log's end is not shown"
grep -q "second half" "$folder/logs/bad.log" && fail "the function went on after a failing command"
grep -q "after the steps" <<<"$out" && fail "the script went on after a failing step"

# On a terminal (script(1) gives one), apt's status lines show as [ NN%].
if command -v script >/dev/null; then
    cat >"$folder/apt.sh" <<SH
set -euo pipefail
. "$lib"
fake_apt() { printf 'dlstatus:1:12.5:Retrieving file 1 of 8\npmstatus:x:87.5:Installing x\n' >&3; }
step "installing" "$folder/logs/apt.log" fake_apt
SH
    out="$(script -qec "bash $folder/apt.sh" /dev/null | tr '\r' '\n' | sed 's/\x1b\[K//g')"
    grep -q 'setup: installing ... \[ 12%\]' <<<"$out" || fail "no download progress: $out"
    grep -q 'setup: installing ... \[ 87%\]' <<<"$out" || fail "no installation progress: $out"
    grep -q 'setup: installing ... [0-9]* s' <<<"$out" || fail "no closing line: $out"
fi
echo "steps: lines, logs, failures and progress as expected"
