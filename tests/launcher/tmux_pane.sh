# Sourced by the terminal tests: a private tmux server in a temporary folder
# ($folder, removed at exit), with a clean environment, and helpers to start
# a program in a pane, read the pane and wait for what it shows.
folder="$(mktemp -d /tmp/kestrune-tmux-XXXXXX)"
socket="$folder/socket"
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    # The pane's processes end after the server and may still write into the
    # folder as they do (the shell its history): it goes once they are done.
    for _ in $(seq 1 50); do
        rm -rf "$folder" 2>/dev/null && return 0
        sleep 0.1
    done
    rm -rf "$folder"
}
trap cleanup EXIT
export HOME="$folder" TMUX_TMPDIR="$folder"
unset TMUX PYTHONHOME PYTHONPATH KESTRUNE_DISPLAY KESTRUNE_ANSWERS KESTRUNE_TRANSCRIPT KESTRUNE_CHECK

start_pane() {  # columns rows command
    tmux -S "$socket" -f /dev/null new-session -d -x "$1" -y "$2" "$3"
}
pane() { tmux -S "$socket" capture-pane -p -t 0; }
wait_for() {
    for _ in $(seq 1 100); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    echo "timed out waiting for: $1"; pane; return 1
}
