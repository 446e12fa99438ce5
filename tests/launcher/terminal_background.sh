#!/usr/bin/env bash
# A box in a job that is not in the terminal's foreground, in an interactive
# shell with job control in a tmux pane: a run started with "&" writes its box
# to stderr and goes on at once; a run whose box waits for a key and which is
# then stopped (Ctrl-Z) and put in the background ("bg") ends the box as at
# the end of input; brought back instead ("fg"), it is drawn again and one
# key answers it. None stops on SIGTTIN or SIGTTOU.
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

cat > "$folder/box.py" <<'PY'
import sys, halvern
result = halvern.MessageBox(0, "Shall the job go on?", "Job " + sys.argv[1], 4)
open(sys.argv[2], "w").write("%d\n" % result)
PY
start_pane 120 40 "env PS1='prompt$ ' bash --norc --noprofile -i"
shell() { tmux -S "$socket" send-keys -t 0 "$1" Enter; }
# The shell waits for a command: its prompt is the last line shown.
prompt_back() { pane | grep -v '^$' | tail -n 1 | grep -q '^prompt\$ *$'; }
wait_for prompt_back

shell "'$program' /shell '$folder/box.py' one '$folder/one' &"
wait_for '[ -s "$folder/one" ]'
[ "$(cat "$folder/one")" = 0 ] || { echo "background box result: $(cat "$folder/one")"; exit 1; }
wait_for 'pane | grep -q "(no terminal to answer: the message box ended unanswered)"'
pane | grep -q "| Job one" || { echo "the box is not on stderr"; pane; exit 1; }

# Stopped while the box waits: back in the foreground ("fg") one key still
# answers it; put in the background ("bg") the box ends.
stop_waiting_box() {  # name
    shell "clear; '$program' /shell '$folder/box.py' $1 '$folder/$1'"
    # This job's own box: until the screen is cleared, the last job's box and
    # its "Stopped" line are still shown.
    wait_for "pane | grep -q '| Job $1' && pane | grep -q 'Press Y for Yes, N for No'"
    [ ! -e "$folder/$1" ] || { echo "the foreground box did not wait for a key"; exit 1; }
    tmux -S "$socket" send-keys -t 0 C-z
    wait_for 'pane | grep -q "Stopped"'
}
stop_waiting_box two
shell "fg"
wait_for 'pane | grep -q "^prompt\\$ fg$"'
# Back in the foreground, the box is drawn again below the shell's lines.
redrawn() { pane | sed -n '/^prompt\$ fg$/,$p' | grep -q 'Press Y for Yes, N for No'; }
wait_for redrawn
pane | sed -n '/^prompt\$ fg$/,$p' | grep -q '| Job two' || { echo "not drawn again after fg"; pane; exit 1; }
tmux -S "$socket" send-keys -t 0 n
wait_for '[ -s "$folder/two" ]'
[ "$(cat "$folder/two")" = 7 ] || { echo "box result after fg: $(cat "$folder/two")"; exit 1; }
wait_for prompt_back  # the job has ended
stop_waiting_box three
shell "bg"
wait_for '[ -s "$folder/three" ]'
[ "$(cat "$folder/three")" = 0 ] || { echo "box result after bg: $(cat "$folder/three")"; exit 1; }

echo "terminal background: a background job's box went to stderr, a stopped job's box answered after fg, ended after bg"
