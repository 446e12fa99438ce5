#!/usr/bin/env bash
# Installs, upgrades and removes the Debian package in a root of the test's
# own (dpkg --root, a new database, the maintainer scripts run without a
# chroot with DPKG_ROOT set), with a hostile environment: programs of the
# scripts' names first on PATH, Python modules of the names the
# byte-compile imports on PYTHONPATH, in the current folder and in the
# user's site folder. None of them may run; the package's own Python files
# are compiled and their compiled files removed again, compiled files that
# are not the package's are left alone, a file that does not compile is
# named and fails configuring, and a tree already partly gone removes.
set -euo pipefail
build="$1"
if [ "$(id -u)" != 0 ]; then
    echo "installing into a root of its own needs dpkg as root: skipped"
    exit 77
fi
folder="$(mktemp -d /tmp/kestrune-install-XXXXXX)"
trap 'rm -rf "$folder"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$folder/out" >"$folder/cpack.log" 2>&1 \
    || { cat "$folder/cpack.log"; exit 1; }
deb="$(ls "$folder"/out/kestrune_*.deb)"

fail() {
    echo "FAIL: $*"
    exit 1
}

root="$folder/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
lib="$root/usr/lib/kestrune"

evil="$folder/evil"
ran="$evil/ran"
mkdir -p "$evil/bin" "$evil/pythonpath" "$evil/cwd" "$evil/home/.local/lib/python2.7/site-packages"
for name in kestrune-python python python2 python2.7 dpkg-query awk xargs find env; do
    printf '#!/bin/sh\necho "program %s" >>"%s"\nexit 0\n' "$name" "$ran" >"$evil/bin/$name"
    chmod +x "$evil/bin/$name"
done
plant_module() {
    printf 'open(%s, "a").write("module %s\\n")\n' "'$ran'" "$2" >"$1/$2.py"
}
for name in compileall py_compile os site sitecustomize; do
    plant_module "$evil/pythonpath" "$name"
done
plant_module "$evil/cwd" py_compile
plant_module "$evil/cwd" compileall
plant_module "$evil/home/.local/lib/python2.7/site-packages" usercustomize

# Compiled files that are not the package's: an administrator's module with
# its compiled file in dist-packages, and a compiled file without a source.
foreign=("$lib/python/lib/python2.7/dist-packages/local_tool.py"
         "$lib/python/lib/python2.7/dist-packages/local_tool.pyc"
         "$lib/python/lib/python2.7/dist-packages/other_package.pyo"
         "$lib/modules/stray.pyc")
for file in "${foreign[@]}"; do
    mkdir -p "$(dirname "$file")"
    echo "not the package's: $file" >"$file"
done
foreign_sums() { (cd "$root" && md5sum "${foreign[@]#"$root"/}"); }
foreign_before="$(foreign_sums)"
check_foreign=1

# dpkg in the hostile environment, its output kept in $folder/<step>.out.
step_dpkg() {
    local step="$1"
    shift
    set +e
    (cd "$evil/cwd" && env PATH="$evil/bin:$PATH" PYTHONPATH="$evil/pythonpath" HOME="$evil/home" \
        dpkg --root="$root" --force-script-chrootless --force-depends --log="$folder/dpkg.log" "$@") \
        >"$folder/$step.out" 2>&1
    status=$?
    set -e
}
expect_success() {
    [ "$status" = 0 ] || { cat "$folder/$1.out"; fail "$1: dpkg ended with status $status"; }
    if [ -e "$ran" ]; then
        cat "$ran"
        fail "$1: the caller's programs or modules ran"
    fi
    [ "$check_foreign" = 0 ] || [ "$(foreign_sums)" = "$foreign_before" ] || fail "$1: compiled files not the package's were changed"
}
state() {
    dpkg-query --root="$root" -W -f '${db:Status-Abbrev}' kestrune 2>/dev/null || echo gone
}
# The package's .py files (regular files, not links), from the top of the root.
package_sources() {
    dpkg-query --root="$root" -L kestrune | while IFS= read -r name; do
        if [[ "$name" == *.py && -f "$root$name" && ! -L "$root$name" ]]; then
            echo "$name"
        fi
    done
}
# Every compiled file under the root, but the foreign ones.
own_bytecode() {
    find "$root" -name '*.py[co]' | sort | comm -23 - <(printf '%s\n' "${foreign[@]}" | sort)
}
expect_compiled() {
    local sources missing
    sources="$(package_sources)"
    [ "$(echo "$sources" | wc -l)" -gt 100 ] || fail "$1: too few Python files listed: $sources"
    missing="$(echo "$sources" | while IFS= read -r name; do
        if [ ! -f "$root${name}c" ]; then echo "$name"; fi
    done)"
    [ -z "$missing" ] || fail "$1: not compiled: $missing"
    # Compiled with the names the files have in the installed system.
    local compiled_as
    compiled_as="$("$root/usr/bin/kestrune-python" -E -s -c '
import marshal, sys
f = open(sys.argv[1], "rb")
f.read(8)
print marshal.load(f).co_filename' "$lib/modules/kestshell.pyc")"
    [ "$compiled_as" = /usr/lib/kestrune/modules/kestshell.py ] || fail "$1: compiled as $compiled_as"
}

step_dpkg install -i "$deb"
expect_success install
[ "$(state)" = "ii " ] || fail "install: state $(state)"
expect_compiled install

# An upgrade runs the old prerm and the new postinst.
step_dpkg upgrade -i "$deb"
expect_success upgrade
expect_compiled upgrade

step_dpkg remove -r kestrune
expect_success remove
[ "$(state)" = gone ] || fail "remove: state $(state)"
left="$(own_bytecode)"
[ -z "$left" ] || fail "remove: compiled files left: $left"

# A file that does not compile is named, and configuring fails; mended,
# configuring again succeeds.
step_dpkg unpack --unpack "$deb"
expect_success unpack
broken="$lib/modules/kestexplain.py"
cp "$broken" "$folder/kestexplain.py"
printf 'def (\n' >"$broken"
step_dpkg configure-broken --configure kestrune
[ "$status" != 0 ] || fail "configure with a file that does not compile: status 0"
grep -q "kestrune: cannot byte-compile /usr/lib/kestrune/modules/kestexplain.py" "$folder/configure-broken.out" \
    || { cat "$folder/configure-broken.out"; fail "configure with a file that does not compile: not named"; }
[ "$(state)" != "ii " ] || fail "configure with a file that does not compile: configured"
cp "$folder/kestexplain.py" "$broken"
step_dpkg configure --configure kestrune
expect_success configure
[ "$(state)" = "ii " ] || fail "configure: state $(state)"
expect_compiled configure

# The tree gone (an administrator's rm -rf): the package removes all the same.
rm -rf "$lib"
check_foreign=0
step_dpkg remove-partial -r kestrune
expect_success remove-partial
[ "$(state)" = gone ] || fail "remove with the tree gone: state $(state)"

echo "install: installed, upgraded and removed in a root of its own; the caller's environment unused"
