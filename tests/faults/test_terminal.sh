#!/usr/bin/env bash
# Fatal signals while a box waits on a real terminal (tmux): each one sent to
# the run while its message box (or its error report) waits for a key leaves
# the terminal's modes as they were before the run (`stty -a`), and the run
# ends as the signal ends a program, with the status 128 + n that the shell
# reports. A signal the script handles itself is its own: its handler ends
# the box at once.
#   test_terminal.sh <kestrune>
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../launcher/tmux_pane.sh"

# Cases: name, signal, script. "box" waits in a message box, "report" in the
# error report, "handled" has its own SIGTERM handler (which exits with 5),
# "int" gives SIGINT back its default action.
cases=(
    "term TERM box" "hup HUP box" "quit QUIT box" "usr1 USR1 box" "alrm ALRM box"
    "usr2 USR2 box" "int INT int" "report HUP report" "handled TERM handled"
)
cat > "$folder/box.py" <<'PY'
import os, sys, halvern
open(sys.argv[1] + ".pid", "w").write(str(os.getpid()))
halvern.MessageBox(0, "Waiting for a key.", "Case " + sys.argv[1], 1)
open(sys.argv[1] + ".answered", "w").close()
PY
cat > "$folder/int.py" <<'PY'
import signal
signal.signal(signal.SIGINT, signal.SIG_DFL)
execfile("box.py")
PY
cat > "$folder/handled.py" <<'PY'
import signal, sys
def stop(number, frame):
    sys.exit(5)
signal.signal(signal.SIGTERM, stop)
execfile("box.py")
PY
cat > "$folder/report.py" <<'PY'
import os, sys
open(sys.argv[1] + ".pid", "w").write(str(os.getpid()))
raise ValueError("Case " + sys.argv[1])
PY

# A shell that is not interactive does not put the terminal's modes back
# after a job a signal ended: what stty says after a run is what it left.
printf '%s\n' "${cases[@]}" > "$folder/cases"
cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
cd '$folder'
ulimit -c 0
while read -r name signal kind <&3; do
    stty -a > "\$name.before"
    '$program' /shell "\$kind.py" "\$name" 2> "\$name.err"
    status=\$?
    stty -a > "\$name.after"
    echo \$status > "\$name.status"
done 3< cases
echo "all runs ended"
sleep 60
RUN
chmod +x "$folder/run.sh"
start_pane 100 40 "$folder/run.sh"

for c in "${cases[@]}"; do
    set -- $c
    name="$1" signal="$2" kind="$3"
    if [ "$kind" = report ]; then
        wait_for "pane | grep -q 'exceptions.ValueError: Case $name' && pane | grep -q '(Enter: Close'"
    else
        wait_for "pane | grep -q '| Case $name' && pane | grep -q 'Press O for OK'"
    fi
    kill -s "$signal" "$(cat "$folder/$name.pid")"
    wait_for "[ -s '$folder/$name.status' ]"
    expected=$((128 + $(kill -l "$signal")))
    [ "$kind" = handled ] && expected=5
    status="$(cat "$folder/$name.status")"
    [ "$status" = "$expected" ] || { echo "$name: status $status, not $expected"; cat "$folder/$name.err"; exit 1; }
    [ ! -e "$folder/$name.answered" ] || { echo "$name: the box gave an answer"; exit 1; }
    cmp -s "$folder/$name.before" "$folder/$name.after" || {
        echo "$name (SIG$signal): the terminal's modes changed:"
        diff "$folder/$name.before" "$folder/$name.after"; exit 1; }
done
wait_for 'pane | grep -q "all runs ended"'
echo "terminal faults: ${#cases[@]} signals during a box left the terminal's modes as they were, each with its status"
