#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and runs lintian on it:
# any error, or any warning without an override in the package, fails.
set -euo pipefail
build="$1"
lintian="$2"
if [ -z "$lintian" ]; then
    echo "lintian not found (scripts/setup installs it): skipped"
    exit 77
fi
folder="$(mktemp -d /tmp/kestrune-package-XXXXXX)"
trap 'rm -rf "$folder"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$folder" >"$folder/cpack.log" 2>&1 \
    || { cat "$folder/cpack.log"; exit 1; }
deb="$(ls "$folder"/kestrune_*.deb)"
# Overridden tags are not reported; what lintian prints besides errors and
# warnings (information, pedantic, experimental) does not fail the test.
"$lintian" --fail-on error,warning --info "$deb"
echo "lintian: $(basename "$deb") has no error and no warning"
