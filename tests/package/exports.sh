#!/usr/bin/env bash
# What each shipped library and module exports is exactly exports.txt: the
# functions the modules, the launcher and the window library call across
# libraries, and each module's init function. A symbol that appears or goes
# is a change of what other binaries may link against, made on purpose, with
# the list changed beside it. kestrune, which has the runtime linked in,
# also exports the runtime's API (Py..., _Py...) for the extension modules:
# those are counted, not listed.
set -euo pipefail
build="$1"
list="$(dirname "${BASH_SOURCE[0]}")/exports.txt"
cd "$build"
all="$(for file in lib/kestrune/libkest*.so modules/*.so bin/kestrune; do
    nm -D --defined-only "$file" | awk -v file="$file" '{print file ": " $3}'
done | LC_ALL=C sort)"
runtime="$(echo "$all" | grep -cE '^bin/kestrune: _?Py' || true)"
found="$(echo "$all" | grep -vE '^bin/kestrune: _?Py')"
expected="$(grep -v '^#' "$list" | LC_ALL=C sort)"
if [ "$found" != "$expected" ]; then
    echo "the exports differ from $list (< listed, > built):"
    diff <(echo "$expected") <(echo "$found") || true
    exit 1
fi
# The runtime's API, when it is linked into kestrune, is there whole.
if [ "$runtime" -gt 0 ] && ! echo "$all" | grep -qx 'bin/kestrune: Py_InitModule4_64\|bin/kestrune: Py_InitModule4'; then
    echo "kestrune exports $runtime runtime functions but not Py_InitModule4, which modules call"
    exit 1
fi
echo "$(echo "$found" | wc -l) exports, as listed; kestrune's runtime functions: $runtime"
