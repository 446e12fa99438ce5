#!/usr/bin/env bash
# scripts/check-layers: the tree passes; a copy of the tree with one slip
# planted in it fails, naming the slip.
#   check.sh <top of the tree>
set -euo pipefail
top="$1"
folder="$(mktemp -d /tmp/kestrune-layers-XXXXXX)"
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$top/scripts/check-layers" --quiet || fail "the tree itself does not pass"

# file | text | replacement | what the check must say
cases=(
"platform/base/system.cpp|#include \"base/errors.h\"|#include \"host/desktop.h\"|the layer base does not use the layer host"
"platform/user/dialogs.cpp|#include \"base/errors.h\"|#include \"shell/shell.h\"|the layer user does not use the layer shell"
"platform/pyconvert/pyconvert.cpp|#include \"base/errors.h\"|#include \"host/display.h\"|the layer pyconvert does not use the layer host"
"ostrel/module.cpp|#include \"ostrel/ostrel.h\"|#include \"launcher/kestrune.h\"|the layer ostrel does not use the layer launcher"
"platform/host/terminal.cpp|#include \"host/fileio.h\"|#include \"../base/errors.h\"|an include through \"../\""
"platform/host/terminal.cpp|#include \"host/fileio.h\"|#include \"fileio.h\"|does not name its folder (host/fileio.h)"
"tests/platform/test_dialogs.cpp|#include \"user/dialogs.h\"|#include \"dialogs.h\"|does not name its folder (user/dialogs.h)"
"platform/base/CMakeLists.txt|kestrune_layer(base)|kestrune_layer(base USES user)|the layers' declarations make a cycle"
"platform/host/CMakeLists.txt|kestrune_layer(host USES base)|kestrune_layer(host USES base window)|uses window, which is not declared"
)
mkdir -p "$folder/tree/scripts"
cp "$top/scripts/check-layers" "$folder/tree/scripts/"
for part in platform launcher ostrel apimodules tests fuzz bench; do
    cp -r "$top/$part" "$folder/tree/$part"
done
for entry in "${cases[@]}"; do
    IFS='|' read -r file text replacement expected <<<"$entry"
    cp "$folder/tree/$file" "$folder/saved"
    grep -qF "$text" "$folder/tree/$file" || fail "$file holds no '$text'"
    python3 - "$folder/tree/$file" "$text" "$replacement" <<'PY'
import sys
path, text, replacement = sys.argv[1:]
content = open(path).read()
open(path, 'w').write(content.replace(text, replacement, 1))
PY
    set +e
    out="$("$folder/tree/scripts/check-layers" --quiet 2>&1)"
    status=$?
    set -e
    [ "$status" = 1 ] || fail "$file: '$replacement' passes (status $status): $out"
    grep -qF "$expected" <<<"$out" || fail "$file: '$replacement': no '$expected' in: $out"
    cp "$folder/saved" "$folder/tree/$file"
    echo "ok: $file: $replacement"
done
echo "check-layers: ${#cases[@]} planted slips found"
