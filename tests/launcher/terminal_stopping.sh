#!/usr/bin/env bash
# Stopping a run from a real terminal (tmux): Ctrl-C ends it at once,
# wherever it waits (a message box on the terminal, a window box on a private
# X server when Xvfb and xdotool are given, halvern.Sleep, the script's own
# loop, an error report already waiting), with the traceback on stderr, no
# report, the terminal's modes as they were and the status 130 that a shell
# gives a program ended by SIGINT; a printing loop piped into `head -1` ends
# quietly with the status 141 of SIGPIPE.
#   terminal_stopping.sh <kestrune> [<Xvfb> <xdotool>]
set -euo pipefail
program="$1"
xvfb="${2:-}"
xdotool="${3:-}"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

cases=(box sleep loop report)
cat > "$folder/box.py" <<'PY'
import halvern
print halvern.MessageBox(0, "Ctrl-C ends this box.", "Stop me (box)", 1)
PY
cat > "$folder/sleep.py" <<'PY'
import halvern
open("sleep.ready", "w").close()
halvern.Sleep(600000)
PY
cat > "$folder/loop.py" <<'PY'
open("loop.ready", "w").close()
n = 0
while 1:
    n += 1
PY
cat > "$folder/report.py" <<'PY'
raise KeyError("waiting report")
PY
cp "$folder/box.py" "$folder/window.py"
cp "$folder/report.py" "$folder/window-report.py"
cat > "$folder/printing.py" <<'PY'
n = 0
while 1:
    print "line", n
    n += 1
PY

window_env=""
if [ -n "$xvfb" ] && [ -x "$xvfb" ] && [ -n "$xdotool" ] && [ -x "$xdotool" ]; then
    "$xvfb" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true; cleanup' EXIT
    wait_for '[ -s "$folder/display" ]'
    display=":$(cat "$folder/display")"
    mkdir -p "$folder/xdg"
    window_env="DISPLAY=$display GDK_BACKEND=x11 NO_AT_BRIDGE=1 XDG_RUNTIME_DIR=$folder/xdg"
    window_env+=" DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/no-bus XDG_CONFIG_HOME=$folder/xdg"
    window_env+=" XDG_CACHE_HOME=$folder/xdg XDG_DATA_HOME=$folder/xdg"
    cases+=(window window-report)
else
    echo "no Xvfb and xdotool: the window box is not tried"
fi

# The shell of the pane is no interactive one, so it neither does job control
# nor puts the terminal's modes back itself: what stty says after a run is
# what the run left. Its trap lets it go on after the Ctrl-C it gets too.
cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
trap 'echo "(the shell saw Ctrl-C)"' INT
cd '$folder'
for name in ${cases[*]}; do
    stty -a > "\$name.before"
    settings=""
    case "\$name" in window*) settings="$window_env" ;; esac
    env \$settings KESTRUNE_TRANSCRIPT="$folder/\$name.transcript" '$program' /shell "\$name.py" 2> "\$name.err"
    status=\$?
    stty -a > "\$name.after"
    echo \$status > "\$name.status"
done
'$program' /shell printing.py 2> printing.err | head -1 > printing.out
echo "\${PIPESTATUS[0]}" > printing.status
echo "all runs ended"
sleep 60
RUN
chmod +x "$folder/run.sh"
start_pane 120 50 "$folder/run.sh"

shows_window() {  # title
    DISPLAY="$display" "$xdotool" search --onlyvisible --name "$1" >/dev/null 2>&1
}
for name in "${cases[@]}"; do
    case "$name" in
    box) wait_for 'pane | grep -q "Press O for OK"' ;;
    sleep | loop) wait_for "[ -e '$folder/$name.ready' ]" ;;
    report) wait_for 'pane | grep -q "(Enter: Close, Escape: cancel)"' ;;
    window) wait_for "shows_window '^Stop me \\(box\\)\$'" ;;
    window-report) wait_for "shows_window '^Python Error\$'" ;;
    esac
    [ ! -e "$folder/$name.status" ] || { echo "$name: ended before Ctrl-C"; exit 1; }
    tmux -S "$socket" send-keys -t 0 C-c
    wait_for "[ -s '$folder/$name.status' ]"
    status="$(cat "$folder/$name.status")"
    [ "$status" = 130 ] || { echo "$name: status $status"; cat "$folder/$name.err"; pane; exit 1; }
    grep -q '^KeyboardInterrupt$' "$folder/$name.err" || { echo "$name: no KeyboardInterrupt"; cat "$folder/$name.err"; exit 1; }
    cmp -s "$folder/$name.before" "$folder/$name.after" || {
        echo "$name: the terminal's modes changed"; diff "$folder/$name.before" "$folder/$name.after"; exit 1; }
    records="$(cat "$folder/$name.transcript" 2>/dev/null || true)"
    case "$name" in
    *report)
        # The report that waited went without an answer; no second one came.
        grep -q '^Traceback (most recent call last):$' "$folder/$name.err" || { echo "$name: no traceback"; exit 1; }
        [ "$(grep -c '"kind":"dialog"' <<<"$records")" = 1 ] || { echo "$name: $records"; exit 1; }
        grep -q '"input":\["interrupt"\],"result":-1}' <<<"$records" || { echo "$name: $records"; exit 1; }
        ;;
    *)
        grep -q "^  File \"$name.py\", line [0-9]*, in <module>" "$folder/$name.err" || {
            echo "$name: no traceback"; cat "$folder/$name.err"; exit 1; }
        ! grep -q '"kind":"dialog"' <<<"$records" || { echo "$name: a report was shown: $records"; exit 1; }
        ;;
    esac
    case "$name" in
    box) grep -q '"result":0,"shown":"terminal"}' <<<"$records" || { echo "box: $records"; exit 1; } ;;
    window) grep -q '"result":0,"shown":"window"}' <<<"$records" || { echo "window: $records"; exit 1; } ;;
    esac
done
[ "$(pane | grep -c '=== Python Error ===')" -le 1 ] || { echo "more than the one waiting report"; pane; exit 1; }

wait_for "[ -s '$folder/printing.status' ]"
[ "$(cat "$folder/printing.status")" = 141 ] || { echo "pipe: status $(cat "$folder/printing.status")"; exit 1; }
[ "$(cat "$folder/printing.out")" = "line 0" ] || { echo "pipe: output $(cat "$folder/printing.out")"; exit 1; }
[ ! -s "$folder/printing.err" ] || { echo "pipe: stderr:"; cat "$folder/printing.err"; exit 1; }
wait_for 'pane | grep -q "all runs ended"'
echo "terminal stopping: Ctrl-C ended ${cases[*]} with status 130, modes kept; | head -1 ended with 141, quietly"
