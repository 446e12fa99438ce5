#!/usr/bin/env bash
# The bash completion of kestrune, asked for completions as bash asks a
# completion function: COMP_WORDS and COMP_CWORD set, the words offered read
# from COMPREPLY. A folder with a script of each kind, a zip file, a folder,
# a file with a blank in its name and a file of another kind. The options
# offered are those of kestrune's usage (--help), so an option added to the
# usage without its completion fails here.
#   completion.sh COMPLETION-FILE KESTRUNE
set -uo pipefail
completion="$1"
program="$2"
# The options of the usage: its words that start with "-" (and /shell).
usage_options="$(KESTRUNE_DISPLAY=none "$program" --help \
    | grep -oE '(^|[][ |])(--?[A-Za-z0-9][A-Za-z0-9-]*|--?)([][ |,]|$)' \
    | tr -d '[]|, ' | grep -v '^/' | LC_ALL=C sort -u | paste -sd'|')"
[ -n "$usage_options" ] || { echo "no option found in $program --help"; exit 1; }
folder="$(mktemp -d /tmp/kestrune-completion-XXXXXX)"
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir app
touch a.py b.pyc app.zip 'my script.py' notes.txt
. "$completion"
[ "$(complete -p kestrune)" = "complete -F _kestrune kestrune" ] || { echo "not registered for kestrune"; exit 1; }

failures=0
# expect "WORD ..." "EXPECTED": the words of a command line, the last being
# completed; the completions offered, sorted, one per line joined by "|".
expect() {
    local IFS=' '
    read -r -a COMP_WORDS <<<"$1"
    [ "${1: -1}" = " " ] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kestrune
    local got
    got="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d' | paste -sd'|')"
    if [ "$got" != "$2" ]; then
        echo "completing '$1': got '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

scripts='a.py|app|app.zip|b.pyc|my script.py'
every='a.py|app|app.zip|b.pyc|my script.py|notes.txt'
expect "kestrune " "$scripts"
expect "kestrune a" "a.py|app|app.zip"
expect "kestrune /shel" "/shell"
expect "kestrune -" "$usage_options"
# After the options that combine, the forms they combine with, the script
# among them.
# After an option that combines: the forms and the options that combine.
after_options="$(printf '%s\n' - -- -c -m $_kestrune_run_options $_kestrune_valued_options \
    | LC_ALL=C sort -u | paste -sd'|')"
expect "kestrune --device -" "$after_options"
expect "kestrune -u -" "$after_options"
expect "kestrune -W ignore -" "$after_options"
expect "kestrune -W " ""
expect "kestrune -W ignore " "$scripts"
expect "kestrune -uO --device " "$scripts"
expect "kestrune -uWignore " "$scripts"
expect "kestrune -uW " ""
expect "kestrune -uW ignore a" "a.py|app|app.zip"
expect "kestrune --device " "$scripts"
expect "kestrune --debug --device " "$scripts"
expect "kestrune --device --debug a" "a.py|app|app.zip"
expect "kestrune --device -m " "a|my script"
expect "kestrune --device a.py " "$every"
expect "kestrune --dev" "--device"
expect "kestrune --e" "--explain"
expect "kestrune /shell " "$scripts"
expect "kestrune --debug " "$scripts"
expect "kestrune -- " "$scripts"
expect "kestrune --check " "a.py|app|my script.py"
expect "kestrune --check a.py " "a.py|app|my script.py"
expect "kestrune -m " "a|my script"
expect "kestrune -c " ""
expect "kestrune --explain " ""
# A script's own arguments are any files.
expect "kestrune a.py " "$every"
expect "kestrune /shell a.py " "$every"
expect "kestrune -c pass " "$every"
expect "kestrune - " "$every"
expect "kestrune a.py /shell " "$every"
expect "kestrune a.py --d" ""
expect "kestrune --debug /shel" ""
# Names that are patterns are offered as they are, never expanded into the
# names they match.
mkdir glob
touch 'glob/x*.py' 'glob/x?.zip' 'glob/[x].pyc' glob/xa.py glob/xb.zip glob/x.pyc
pattern='glob/[x].pyc|glob/x*.py|glob/x.pyc|glob/x?.zip|glob/xa.py|glob/xb.zip'
expect "kestrune glob/" "$pattern"
expect "kestrune /shell glob/" "$pattern"
expect "kestrune --check glob/" "glob/x*.py|glob/xa.py"
expect "kestrune -m glob/" "glob/x*|glob/xa"
expect "kestrune a.py glob/" "$pattern"
expect "kestrune -c pass glob/" "$pattern"
[ "$failures" = 0 ] || exit 1
echo "bash completion: options, scripts, --check paths, modules and arguments, names offered as they are"
