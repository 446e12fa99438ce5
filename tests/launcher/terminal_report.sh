#!/usr/bin/env bash
# A real terminal run: kestrune runs a failing script in a tmux pane; the
# error report is drawn there, and one key closes it.
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

printf 'def f():\n    raise KeyError("k")\nf()\n' > "$folder/fails.py"
cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
KESTRUNE_TRANSCRIPT='$folder/transcript' '$program' /shell '$folder/fails.py'
echo "status=\$?" > '$folder/status'
sleep 60
RUN
chmod +x "$folder/run.sh"
start_pane 120 40 "$folder/run.sh"

wait_for 'pane | grep -q "(Enter: Close, Escape: cancel)"'
pane | grep -q "=== Python Error ===" || { echo "no caption"; pane; exit 1; }
pane | grep -q "^Traceback (innermost last):" || { echo "no heading"; pane; exit 1; }
pane | grep -q "^exceptions.KeyError: 'k'" || { echo "no type and value line"; pane; exit 1; }
pane | grep -q "\[<Close>\]" || { echo "no Close button"; pane; exit 1; }
[ ! -e "$folder/status" ] || { echo "ended before a key was pressed"; exit 1; }

tmux -S "$socket" send-keys -t 0 x
wait_for '[ -s "$folder/status" ]'
grep -q '^status=1$' "$folder/status" || { echo "exit status: $(cat "$folder/status")"; exit 1; }
grep -q '"input":\["escape"\],"result":2}' "$folder/transcript" || { echo "transcript:"; cat "$folder/transcript"; exit 1; }
echo "terminal run: report shown, closed by a key, exit status 1"
