#!/usr/bin/env bash
# Replays a harness's corpus once and fails unless libFuzzer's coverage
# feedback reaches every source file of the code the harness drives. A file
# missing from libFuzzer's coverage listing was built without the coverage
# instrumentation (the fuzzer would be blind to it), or the corpus no longer
# reaches it.
#   sees-code-under-test.sh <harness program> <corpus folder> <source file>...
set -uo pipefail
harness="$1"
corpus="$2"
shift 2
if ! report="$("$harness" -runs=0 -print_coverage=1 "$corpus" 2>&1)"; then
    echo "$report" | tail -n 40
    echo "the harness failed on its corpus"
    exit 1
fi
# The files of the covered functions, each by its real path: a header is
# named by the path it was included through, which runs through the layer's
# link in the build tree (build/layers/ostrel/ostrel/codes.h).
covered="$(grep '^COVERED_FUNC: ' <<<"$report" | sed -E 's/^.* ([^ ]+):[0-9]+$/\1/' | sort -u |
           while IFS= read -r file; do realpath -m -- "$file"; done | sort -u)"
status=0
for source in "$@"; do
    # COVERED_FUNC: hits: <n> edges: <a>/<b> <function> <file>:<line>
    if grep -qxF -- "$(realpath -m -- "$source")" <<<"$covered"; then
        echo "instrumented and reached: $source"
    else
        echo "NOT SEEN by the fuzzer: $source"
        status=1
    fi
done
exit "$status"
