#!/usr/bin/env bash
# A real terminal run of the shell module: kestrune with no option starts
# the console in a tmux pane; it sees sys.argv, and Ctrl-D ends it with exit
# status 0; Tab completes names and indents empty lines.
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
'$program'
echo "status=\$?" > '$folder/status'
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
wait_for '[ -e "$folder/status" ]'
grep -q '^status=0$' "$folder/status" || { echo "exit status: $(cat "$folder/status")"; exit 1; }
echo "terminal shell: console ran with sys.argv, Ctrl-D ended it, exit status 0"
