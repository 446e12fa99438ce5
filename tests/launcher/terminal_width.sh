#!/usr/bin/env bash
# Boxes fit the terminal (tmux): a message box drawn in a 40-column pane has
# its frame and text within 40 columns, one drawn in 100 columns keeps its
# own width (text lines of at most 72), and a box or a report that waits
# while the terminal is resized is drawn again at the new width; the key
# still answers it.
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/tmux_pane.sh"

text="The report could not be saved because the storage card is full. Remove some of the older reports from the card and save it again."
cat > "$folder/box.py" <<PY
import sys, halvern
result = halvern.MessageBox(0, "$text", "Saving the weekly report", 0x31)
open(sys.argv[1], "w").write(str(result))
if sys.argv[1] == "second":
    raise ValueError("after the box")
PY
cat > "$folder/run.sh" <<RUN
#!/usr/bin/env bash
cd '$folder'
'$program' /shell box.py first
while [ ! -e go ]; do sleep 0.1; done
clear
echo "second run"
'$program' /shell box.py second
echo "all runs ended"
sleep 60
RUN
chmod +x "$folder/run.sh"
resize() { tmux -S "$socket" resize-window -t 0 -x "$1" -y 40; }

# The last box drawn: the frame's lines just above the last key line.
last_box() {
    pane | awk '/^Press /{ box = collected; collected = "" ; next }
                /^[+|]/ { collected = collected $0 "\n"; next }
                { collected = "" }
                END { printf "%s", box }'
}
# Checks that the last box has a whole frame within `columns` and at most
# `widest` wide, and holds the text.
check_box() {  # what columns widest
    local box
    box="$(last_box)"
    awk -v columns="$2" -v widest="$3" -v text="$text" -v what="$1" '
        { if (NR == 1) width = length($0)
          if (length($0) != width) { print what ": line " NR " is not as wide as the frame: " $0; bad = 1 }
          if (NR == 1 || NR == 3) { if ($0 !~ /^\+-+\+$/) { print what ": no rule: " $0; bad = 1 } }
          else if ($0 !~ /^\+-+\+$/ && $0 !~ /^\| .* \|$/) { print what ": not framed: " $0; bad = 1 }
          if (NR > 3 && $0 ~ /^\| /) { line = substr($0, 3, length($0) - 4); sub(/ +$/, "", line)
                                      body = body (body == "" ? "" : " ") line } }
        END { if (width > columns || width > widest) { print what ": " width " columns wide"; bad = 1 }
              if (index(body, text) != 1) { print what ": the text is not whole: " body; bad = 1 }
              exit bad }' <<<"$box" || { echo "$box"; exit 1; }
}

start_pane 40 40 "$folder/run.sh"
wait_for 'last_box | grep -q "Saving the weekly"'
check_box "40 columns" 40 76
tmux -S "$socket" send-keys -t 0 o
wait_for '[ -s "$folder/first" ]'
[ "$(cat "$folder/first")" = 1 ] || { echo "first box: $(cat "$folder/first")"; exit 1; }

# The second run's box at 100 columns keeps its own width, then is drawn
# again when the terminal narrows while it waits.
resize 100
touch "$folder/go"
wait_for 'pane | grep -q "^second run" && last_box | grep -q "Saving the weekly"'
check_box "100 columns" 100 76
[ "$(last_box | head -n 1 | awk '{ print length($0) }')" -gt 40 ] || { echo "the box is narrow at 100 columns"; exit 1; }
resize 40
narrow_box() { last_box | grep -q "Saving the weekly" && [ "$(last_box | head -n 1 | awk '{ print length($0) }')" -le 40 ]; }
wait_for narrow_box
check_box "narrowed to 40 columns" 40 76
tmux -S "$socket" send-keys -t 0 c
wait_for '[ -s "$folder/second" ]'
[ "$(cat "$folder/second")" = 2 ] || { echo "second box: $(cat "$folder/second")"; exit 1; }

# The report that follows is drawn again when the terminal widens.
wait_for 'pane | grep -q "(Enter: Close, Escape: cancel)"'
resize 100
wait_for '[ "$(pane | grep -c "=== Python Error ===")" = 2 ]'
tmux -S "$socket" send-keys -t 0 Escape
wait_for 'pane | grep -q "all runs ended"'
echo "terminal width: boxes fit 40 and 100 columns and are drawn again when resized while they wait"
