# Sourced by the set-up scripts: a step of set-up as one short line on
# stderr, "program: what it does ... 12 s", with the step's own output in a
# log. Nothing is printed for a step that is not taken, so a second run with
# nothing to do is silent. On a terminal, apt's progress (its status lines,
# from APT_PROGRESS below) is shown on the same line while the step runs, as
# apt shows it: "[ 42%]".
#
#   STEP_PROGRAM=setup
#   step "installing 3 Debian packages" LOG command...
#       runs the command with stdout and stderr appended to LOG; on failure
#       prints the step's name, the end of LOG and where LOG is, and exits 1.
#   "${APT_PROGRESS[@]}"   apt-get options that write apt's progress where
#       step shows it.

APT_PROGRESS=(-o APT::Status-Fd=3)

_step_progress() {  # line: shows "[ NN%]" from apt's dlstatus/pmstatus lines
    local line kind percent
    while IFS= read -r line; do
        kind="${line%%:*}"
        case "$kind" in
            dlstatus|pmstatus) ;;
            *) continue ;;
        esac
        percent="${line#*:*:}"
        percent="${percent%%[.:]*}"
        [[ "$percent" =~ ^[0-9]+$ ]] || continue
        printf '\r%s [%3d%%]\033[K' "$1" "$percent" >&2
    done
}

step() {  # title log command...
    local title="$1" log="$2"
    shift 2
    local line="${STEP_PROGRAM:-setup}: $title ..."
    local start=$SECONDS status=0
    mkdir -p "$(dirname "$log")"
    printf '%s' "$line" >&2
    # The command runs in a subshell of its own with -e, so a function that
    # fails half-way stops there, and its status is read here.
    local flags="$-"
    set +e
    if [ -t 2 ]; then
        ( set -e; "$@" ) 3>&1 >>"$log" 2>&1 | _step_progress "$line"
        status=${PIPESTATUS[0]}
        printf '\r%s\033[K' "$line" >&2
    else
        ( set -e; "$@" ) 3>/dev/null >>"$log" 2>&1
        status=$?
    fi
    case "$flags" in *e*) set -e ;; esac
    if [ "$status" != 0 ]; then
        printf ' failed (status %s)\n' "$status" >&2
        tail -n 20 "$log" >&2
        echo "${STEP_PROGRAM:-setup}: '$title' failed; its log: $log" >&2
        exit 1
    fi
    printf ' %d s\n' "$((SECONDS - start))" >&2
}
