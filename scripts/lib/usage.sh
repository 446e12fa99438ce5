# Sourced first by each shell script of scripts/: with -h or --help as its
# first argument, the script prints its opening comment, which is its usage,
# and ends with status 0.
case "${1:-}" in
-h | --help)
    awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
    exit 0
    ;;
esac
