#!/usr/bin/env bash
# The manual pages render with man and groff without a warning and read as a
# reader expects: kestrune(1)'s SYNOPSIS holds only the command's forms, every
# option of kestrune's usage text is described once under OPTIONS, and no
# markup of the source is left in either page.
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
# The page as a reader sees it, section by section: a section's heading is
# a line at the left margin, an entry's heading a line indented once.
section() {  # NAME: the lines of that section of the rendered page
    awk -v name="$1" '/^[^ \t]/ { inside = ($0 == name); next } inside' <<<"$text"
}
synopsis="$(section SYNOPSIS | sed '/^[[:space:]]*$/d')"
if grep -vqE '^ {7}kestrune( |$)' <<<"$synopsis"; then
    echo "kestrune(1)'s SYNOPSIS holds more than the command's forms:"
    grep -vE '^ {7}kestrune( |$)' <<<"$synopsis"
    status=1
fi
headings="$(section OPTIONS | grep -E '^ {7}[^ ]' || true)"
for option in $options; do
    count="$(tr ' ,|[]' '\n' <<<"$headings" | grep -cxF -- "$option" || true)"
    if [ "$count" != 1 ]; then
        echo "kestrune(1) describes $option $count times under OPTIONS, not once"
        status=1
    fi
done
# No markup of the page's source is left for the reader: _word_, *word*,
# a backslash.
for page in kestrune kestrune-python; do
    rendered="$(MANWIDTH=200 LC_ALL=C.UTF-8 "$man" -l "$pages/$page.1.gz" 2>/dev/null | col -b)"
    left="$(grep -nE '(^|[^A-Za-z0-9_])_[^_ ][^_]*_([^A-Za-z0-9_]|$)|\*[^* ][^*]*\*|\\' <<<"$rendered" | grep -v '__main__' || true)"
    if [ -n "$left" ]; then
        echo "$page(1) shows its source's markup:"
        echo "$left"
        status=1
    fi
done
[ "$status" = 0 ] && echo "man pages: clean; one form a line in SYNOPSIS; every option of the usage described once under OPTIONS ($(echo $options))"
exit "$status"
