#!/usr/bin/env bash
# A real terminal run with hostile text: the shell module shows a message box
# and then fails, both texts full of terminal control sequences (clearing the
# screen, setting the window title, moving the cursor, a C1 CSI, tmux's
# passthrough). On the terminal they are shown in caret form and do nothing;
# the transcript keeps them exactly.
#   terminal_hostile.sh <kestrune> <python2.7> <its PYTHONHOME>
set -euo pipefail
program="$1"
python="$2"
python_home="$3"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

# The shell module of the run's own folder (it comes first on the path),
# and the hostile text, one sequence a line so that no line of the box wraps.
cat > "$folder/hostile.py" <<'PY'
HOSTILE = ("clear\x1b[2J\x1b[Hhome\ntitle\x1b]2;pwned-title\x07 red\x1b[31m\n"
           "csi\xc2\x9b2J\nover visible\rHIDDEN back\x08\x08 del\x7f bell\x07\n"
           "pass\x1bPtmux;\x1b\x1b]2;pwned-pass\x07\x1b\\ end")
PY
cat > "$folder/kestshell.py" <<'PY'
import halvern
from hostile import HOSTILE

def main():
    result = halvern.MessageBox(0, HOSTILE.decode("utf-8") + u"\nsecond line",
                                u"cap\x1b[2J\x1b]2;pwned-caption\x07", 1)
    open("box-result", "w").write(str(result))
    raise ValueError(HOSTILE)
PY
cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
cd '$folder'
echo "BEFORE-THE-RUN"
KESTRUNE_TRANSCRIPT='$folder/transcript' '$program'
echo "status=\$?" > '$folder/status'
sleep 60
RUN
chmod +x "$folder/run.sh"
start_pane 160 50 "$folder/run.sh"

title() { tmux -S "$socket" display-message -p -t 0 '#{pane_title}'; }
harmless() {  # what: the sequences are shown, not obeyed
    local shown
    shown="$(pane)"
    for text in 'BEFORE-THE-RUN' 'clear^[[2J^[[Hhome' 'title^[]2;pwned-title^G red^[[31m' \
                'csi?2J' 'over visible^MHIDDEN back^H^H del^? bell^G' \
                'pass^[Ptmux;^[^[]2;pwned-pass^G^[\ end'; do
        grep -qF -- "$text" <<<"$shown" || { echo "$1: not shown as text: $text"; echo "$shown"; exit 1; }
    done
    case "$(title)" in *pwned*) echo "$1: the window title was set: $(title)"; exit 1 ;; esac
}

wait_for 'pane | grep -q "Press O for OK"'
pane | grep -qF 'cap^[[2J^[]2;pwned-caption^G' || { echo "caption not shown as text"; pane; exit 1; }
harmless "message box"
tmux -S "$socket" send-keys -t 0 o
# The file exists before its text is written: wait for the text.
wait_for '[ -s "$folder/box-result" ]'
[ "$(cat "$folder/box-result")" = 1 ] || { echo "box result: $(cat "$folder/box-result")"; exit 1; }

wait_for 'pane | grep -q "(Enter: Close, Escape: cancel)"'
pane | grep -qF "exceptions.ValueError: clear^[[2J" || { echo "no value line"; pane; exit 1; }
harmless "error report"
tmux -S "$socket" send-keys -t 0 Escape
wait_for '[ -s "$folder/status" ]'
grep -q "^status=1$" "$folder/status" || { echo "exit status: $(cat "$folder/status")"; pane; exit 1; }

# The transcript holds both texts exactly.
PYTHONHOME="$python_home" "$python" - "$folder" <<'PY'
import json, os, sys
folder = sys.argv[1]
sys.path.insert(0, folder)
from hostile import HOSTILE
records = [json.loads(line) for line in open(os.path.join(folder, "transcript"))]
box, dialog = records
assert box["kind"] == "messagebox" and box["shown"] == "terminal", box
assert box["caption"] == u"cap\x1b[2J\x1b]2;pwned-caption\x07", repr(box["caption"])
assert box["text"] == HOSTILE.decode("utf-8") + u"\nsecond line", repr(box["text"])
text = [c["text"] for c in dialog["shown"]["controls"] if c["id"] == 1001][0]
expected = "\r\nexceptions.ValueError: " + HOSTILE
assert text.encode("utf-8").endswith(expected), repr(text[-400:])
assert text.startswith(u"Traceback (innermost last):\r\n  File"), repr(text[:100])
PY
echo "terminal hostile text: shown in caret form, no effect on the terminal, exact in the transcript"
