#!/usr/bin/env bash
# A real terminal run of the shell module: kestrune with no option starts
# the console in a tmux pane; it sees sys.argv, and Ctrl-D ends it with exit
# status 0.
set -euo pipefail
program="$1"
folder="$(mktemp -d /tmp/kestrune-tmux-XXXXXX)"
socket="$folder/socket"
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$folder"
}
trap cleanup EXIT
export HOME="$folder" TMUX_TMPDIR="$folder"
unset TMUX PYTHONHOME PYTHONPATH KESTRUNE_DISPLAY KESTRUNE_ANSWERS KESTRUNE_TRANSCRIPT

cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
'$program' one "two words"
echo "status=\$?" > '$folder/status'
sleep 60
RUN
chmod +x "$folder/run.sh"
tmux -S "$socket" -f /dev/null new-session -d -x 120 -y 40 "$folder/run.sh"

pane() { tmux -S "$socket" capture-pane -p -t 0; }
wait_for() {
    for _ in $(seq 1 100); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    echo "timed out waiting for: $1"; pane; return 1
}

wait_for 'pane | grep -q "^>>>"'
tmux -S "$socket" send-keys -t 0 "import sys; print 'argv=%r' % (sys.argv,)" Enter
wait_for "pane | grep -q \"^argv=\\['', 'one', 'two words'\\]\""
tmux -S "$socket" send-keys -t 0 C-d
wait_for '[ -e "$folder/status" ]'
grep -q '^status=0$' "$folder/status" || { echo "exit status: $(cat "$folder/status")"; exit 1; }
echo "terminal shell: console ran with sys.argv, Ctrl-D ended it, exit status 0"
