#!/usr/bin/env bash
# A failing script run on a terminal shows its traceback once: the error
# report drawn on the terminal holds it, so the runtime's copy is not printed
# above it when stderr is that terminal; with stderr a file, the file gets
# the runtime's copy and the terminal the report. Every form that runs a
# script: /shell, the script named alone, -c, with python's options.
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

printf 'def f():\n    raise KeyError("k")\nf()\n' > "$folder/fails.py"
code='def f():
    raise KeyError("k")
f()'
printf '%s' "$code" > "$folder/code"
run=0
for form in "/shell fails.py" "fails.py" "-u fails.py" "--device fails.py" "-c" "-c 2>stderr"; do
    run=$((run + 1))
    case "$form" in
        -c*) command="'$program' -c \"\$(cat code)\" ${form#-c}" ;;
        *) command="'$program' $form" ;;
    esac
    rm -f "$folder/status" "$folder/stderr"
    cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
cd '$folder'
# No compiled files written into the build's module folder.
export PYTHONDONTWRITEBYTECODE=1
$command
echo "status=\$?" > '$folder/status'
sleep 60
RUN
    chmod +x "$folder/run.sh"
    # A server of its own for each run.
    tmux -S "$socket" kill-server 2>/dev/null || true
    socket="$folder/socket$run"
    start_pane 120 50 "$folder/run.sh"
    wait_for 'pane | grep -q "(Enter: Close, Escape: cancel)"'
    shown="$(pane | grep -c 'line 2, in f$' || true)"
    [ "$shown" = 1 ] || { echo "$form: the traceback shown $shown times"; pane; exit 1; }
    pane | grep -q "^exceptions.KeyError: 'k'" || { echo "$form: no report"; pane; exit 1; }
    tmux -S "$socket" send-keys -t 0 Enter
    wait_for '[ -s "$folder/status" ]'
    grep -q '^status=1$' "$folder/status" || { echo "$form: $(cat "$folder/status")"; exit 1; }
    if [[ "$form" == *stderr ]]; then
        grep -q '^KeyError: .k.$' "$folder/stderr" || { echo "$form: no traceback in the file"; cat "$folder/stderr"; exit 1; }
    fi
done
echo "the traceback once on the terminal in $run forms; in the file when stderr is one"
