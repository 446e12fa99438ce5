#!/usr/bin/env bash
# A real terminal run of the shell module: kestrune with no option starts
# the console in a tmux pane; it sees sys.argv, and Ctrl-D ends it with exit
# status 0; Tab completes names and indents empty lines. A second console
# goes on after an uncaught exception and ends with sys.exit's status.
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
'$program'
echo "status=\$?" > '$folder/status'
'$program'
echo "status=\$?" > '$folder/status2'
sleep 60
RUN
chmod +x "$folder/run.sh"
start_pane 120 40 "$folder/run.sh"

wait_for 'pane | grep -q "^>>>"'
tmux -S "$socket" send-keys -t 0 "import sys; print 'argv=%r' % (sys.argv,)" Enter
wait_for "pane | grep -q \"^argv=\\[''\\]\""
# Tab completes a name, and indents a line that holds nothing yet.
tmux -S "$socket" send-keys -t 0 "completed = sys.ar" Tab Enter
tmux -S "$socket" send-keys -t 0 "print 'completed=%r' % (completed,)" Enter
wait_for "pane | grep -q \"^completed=\\[''\\]\""
tmux -S "$socket" send-keys -t 0 "if completed:" Enter Tab "print 'in' + 'dented'" Enter Enter
wait_for 'pane | grep -q "^indented"'
tmux -S "$socket" send-keys -t 0 C-d
wait_for '[ -s "$folder/status" ]'
grep -q '^status=0$' "$folder/status" || { echo "exit status: $(cat "$folder/status")"; exit 1; }

wait_for '[ "$(pane | grep -c "^Kestrune .* shell")" = 2 ]'
tmux -S "$socket" send-keys -t 0 "raise KeyError('typed')" Enter
wait_for "pane | grep -q \"^KeyError: 'typed'\""
tmux -S "$socket" send-keys -t 0 "import sys; sys.exit(3)" Enter
wait_for '[ -s "$folder/status2" ]'
grep -q '^status=3$' "$folder/status2" || { echo "second exit status: $(cat "$folder/status2")"; exit 1; }
echo "terminal shell: console ran with sys.argv, Ctrl-D ended it with status 0, sys.exit(3) with 3"
