#!/usr/bin/env bash
# An installed tree: `cmake --install` to a prefix gives a bin/kestrune that
# finds its own runtime, standard library and modules there, with no setting
# of the user's, and keeps working when the tree is moved.
set -euo pipefail
build="$1"
folder="$(mktemp -d /tmp/kestrune-install-XXXXXX)"
trap 'rm -rf "$folder"' EXIT
export HOME="$folder"
unset PYTHONHOME PYTHONPATH KESTRUNE_ANSWERS KESTRUNE_TRANSCRIPT
export KESTRUNE_DISPLAY=none

cmake --install "$build" --prefix "$folder/prefix" >/dev/null
cat > "$folder/where.py" <<'PY'
import os, sys
import ostrel, kestshell, kestcheck
print ostrel.pack("Bh", (258,)).encode("hex")
for module in (os, ostrel, kestshell, kestcheck):
    print os.path.realpath(module.__file__)
print sys.argv[1:]
# The check reads its grammar and the build's parsing tables in the tree.
print kestcheck.check_source("@d\ndef f(): pass\n")[0][:2], "lib2to3.pgen2.pgen" in sys.modules
PY

check() {
    local prefix="$1"
    local out
    out="$("$prefix/bin/kestrune" /shell "$folder/where.py" one "two words")"
    local real
    real="$(realpath "$prefix")"
    [ "$(sed -n 1p <<<"$out")" = "0102" ] || { echo "unexpected output: $out"; exit 1; }
    sed -n 2,5p <<<"$out" | while read -r file; do
        case "$file" in
            "$real"/*) ;;
            *) echo "loaded from outside the installed tree: $file"; exit 1 ;;
        esac
    done
    [ "$(sed -n 6p <<<"$out")" = "['one', 'two words']" ] || { echo "argv: $out"; exit 1; }
    [ "$(sed -n 7p <<<"$out")" = "(1, 1) False" ] || { echo "check: $out"; exit 1; }
    # The shell module runs too, and a failure still gives exit status 1.
    echo "print 'shell ok'" | "$prefix/bin/kestrune" | grep -q "shell ok"
    if "$prefix/bin/kestrune" /shell "$folder/missing.py" 2>/dev/null; then
        echo "a failed run exited with 0"; exit 1
    fi
}

check "$folder/prefix"
mv "$folder/prefix" "$folder/moved"
check "$folder/moved"
echo "installed tree works in place and moved"
