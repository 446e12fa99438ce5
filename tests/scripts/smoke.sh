#!/usr/bin/env bash
# Every script of scripts/ still runs: each one parses whole (bash -n, or
# Python's parser), is executable, and answers --help with its usage and
# status 0; plant-faults also does its shortest real run (--list: every
# planted fault's text is found in its file). A new script is walked here as
# soon as it is added.
set -uo pipefail
top="$1"
status=0
count=0
fail() { echo "FAIL: $*"; status=1; }
for script in "$top"/scripts/*; do
    [ -f "$script" ] || continue
    name="scripts/${script##*/}"
    count=$((count + 1))
    [ -x "$script" ] || fail "$name is not executable"
    case "$(head -n1 "$script")" in
    *bash*)
        bash -n "$script" || fail "$name does not parse"
        # The usage is the opening comment: its first line, as written.
        expected="$(sed -n '2s/^# \{0,1\}//p' "$script")"
        ;;
    *python3*)
        python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' "$script" \
            || fail "$name does not parse"
        expected=""
        ;;
    *)
        fail "$name is neither a bash nor a python3 script"
        continue
        ;;
    esac
    out="$(cd "$top" && timeout 60 "$script" --help 2>&1)"
    rc=$?
    [ "$rc" = 0 ] || fail "$name --help gave status $rc: $(head -n3 <<<"$out")"
    [ -n "$out" ] || fail "$name --help printed nothing"
    if [ -n "$expected" ] && [ "$(head -n1 <<<"$out")" != "$expected" ]; then
        fail "$name --help does not begin with its usage: $(head -n1 <<<"$out")"
    fi
done
# Under scripts/plant-faults (KESTRUNE_PLANTED set) the planted fault's
# own text is away from its file, so the list is not checked then.
if [ -z "${KESTRUNE_PLANTED:-}" ]; then
    out="$(cd "$top" && timeout 60 scripts/plant-faults --list 2>&1)" || fail "plant-faults --list: $(grep -v ' ok$' <<<"$out" | tail -n5)"
fi
[ "$count" -gt 0 ] || fail "no script found in $top/scripts"
listed="; plant-faults --list finds every fault"
[ -n "${KESTRUNE_PLANTED:-}" ] && listed=" (a fault is planted: its list not checked)"
[ "$status" = 0 ] && echo "scripts: all $count parse and answer --help$listed"
exit "$status"
