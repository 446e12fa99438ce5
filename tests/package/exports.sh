#!/usr/bin/env bash
# What each shipped library and module exports is exactly exports.txt: the
# functions the modules, the launcher and the window library call across
# libraries, and each module's init function. A symbol that appears or goes
# is a change of what other binaries may link against, made on purpose, with
# the list changed beside it.
set -euo pipefail
build="$1"
list="$(dirname "${BASH_SOURCE[0]}")/exports.txt"
cd "$build"
found="$(for file in lib/kestrune/libkest*.so modules/*.so bin/kestrune; do
    nm -D --defined-only "$file" | awk -v file="$file" '{print file ": " $3}'
done | LC_ALL=C sort)"
expected="$(grep -v '^#' "$list" | LC_ALL=C sort)"
if [ "$found" != "$expected" ]; then
    echo "the exports differ from $list (< listed, > built):"
    diff <(echo "$expected") <(echo "$found") || true
    exit 1
fi
echo "$(echo "$found" | wc -l) exports, as listed"
