#!/usr/bin/env bash
# The manual pages render with man and groff without a warning, and every
# option of kestrune's usage text is in kestrune(1).
set -euo pipefail
build="$1"
man="$2"
if [ -z "$man" ]; then
    echo "man not found (scripts/setup installs man-db): skipped"
    exit 77
fi
pages="$build/man/man1"
status=0
for page in kestrune kestrune-python; do
    file="$pages/$page.1.gz"
    [ -f "$file" ] || { echo "$file was not built"; exit 1; }
    warnings="$(MANWIDTH=80 LC_ALL=C.UTF-8 "$man" --warnings -l "$file" 2>&1 >/dev/null)"
    if [ -n "$warnings" ]; then
        echo "$page(1) renders with warnings:"
        echo "$warnings"
        status=1
    fi
done
text="$(MANWIDTH=200 LC_ALL=C.UTF-8 "$man" -l "$pages/kestrune.1.gz" 2>/dev/null | col -b)"
# Options are the words of the usage that start with "-" or "/" (/shell).
options="$(KESTRUNE_DISPLAY=none "$build/bin/kestrune" --help \
    | grep -oE '(^|[][ |])(--?[A-Za-z][A-Za-z-]*|/shell|--?)([][ |,]|$)' \
    | tr -d '[]|, ' | sort -u)"
[ -n "$options" ] || { echo "no option found in kestrune --help"; exit 1; }
for option in $options; do
    if ! grep -qE -- "(^|[^A-Za-z-])$option([^A-Za-z-]|$)" <<<"$text"; then
        echo "kestrune(1) does not describe $option"
        status=1
    fi
done
[ "$status" = 0 ] && echo "man pages: clean, every option of the usage described ($(echo $options))"
exit "$status"
