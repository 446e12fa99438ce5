# Sourced by the project's scripts: Debian packages fetched with apt under a
# private configuration, never touching the machine's own apt state. The
# archive addresses come from this machine's own apt sources; apt checks the
# archives' signatures as it always does.
#
#   debian_apt_init DIR SUITE ARCH [TYPES]
#       writes a private apt configuration into DIR for the Debian release
#       SUITE (and its security archive, where the machine has one) and the
#       architecture ARCH, with TYPES of sources ("deb" by default, "deb
#       deb-src" for source packages too), and runs apt-get update there.
#       Afterwards "${DEBIAN_APT[@]}" holds the options that make apt-get and
#       apt-cache use it. A security archive that has no index for ARCH is
#       not an error: only that archive's packages are missing then.
#   debian_unpack DEB ROOT
#       unpacks a package's files into ROOT (no scripts run).

# The machine's own Debian archive and security archive, from its apt sources
# (deb822 .sources files and one-line .list files that are enabled), as
# "archive security keyring" with "-" for what it has none of.
debian_sources() {
    {
        for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && cat "$f" && echo; done
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\).*/URIs: \2\nSuites: \3\n/p' "$f"
        done
    } | awk '
        function flush() {
            if (uri != "" && comps !~ /nonmain/) {
                if (suites ~ /-security/) { if (sec == "") { sec = uri } }
                else if (suites ~ /(^| )(buster|bullseye|bookworm|trixie|forky|stable|oldstable|testing|unstable|sid)( |$)/ && arc == "") { arc = uri; key = signed }
            }
            uri = ""; suites = ""; signed = ""; comps = ""
        }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        /^URIs:/    { uri = $2 }
        /^Suites:/  { $1 = ""; suites = $0 }
        /^Signed-By:/ { signed = $2 }
        END { flush(); if (sec == "") sec = "-"; if (key == "") key = "-"; if (arc == "") arc = "-"; print arc, sec, key }
    '
}

debian_apt_init() {  # dir suite arch [types]
    local dir="$1" suite="$2" arch="$3" types="${4:-deb}"
    local archive security keyring
    read -r archive security keyring < <(debian_sources)
    if [ "$archive" = "-" ]; then
        echo "no Debian archive found in this machine's apt sources" >&2
        return 1
    fi
    mkdir -p "$dir/etc/parts" "$dir/etc/apt.conf.d" "$dir/etc/preferences.d" \
             "$dir/state/lists/partial" "$dir/cache/archives/partial"
    : >"$dir/state/status"
    {
        printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: main\n' "$types" "$archive" "$suite"
        [ "$keyring" != "-" ] && printf 'Signed-By: %s\n' "$keyring"
        if [ "$security" != "-" ]; then
            printf '\nTypes: %s\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$types" "$security" "$suite"
            [ "$keyring" != "-" ] && printf 'Signed-By: %s\n' "$keyring"
        fi
    } >"$dir/etc/parts/$suite.sources"
    # Without a Signed-By, apt checks against the machine's trusted keys as usual.
    DEBIAN_APT=(-o "Dir::Etc::SourceList=/dev/null"
                -o "Dir::Etc::SourceParts=$dir/etc/parts"
                -o "Dir::Etc::Parts=$dir/etc/apt.conf.d"
                -o "Dir::Etc::Preferences=$dir/etc/preferences"
                -o "Dir::Etc::PreferencesParts=$dir/etc/preferences.d"
                -o "Dir::State=$dir/state"
                -o "Dir::State::status=$dir/state/status"
                -o "Dir::Cache=$dir/cache"
                -o "APT::Architecture=$arch"
                -o "APT::Architectures=$arch"
                -o "Debug::NoLocking=1")
    # apt drops to its own sandbox user when started as root; that user cannot
    # write into a project tree, so the download runs as the caller instead.
    if [ "$(id -u)" = 0 ]; then DEBIAN_APT+=(-o "APT::Sandbox::User=root"); fi

    if ! apt-get -q "${DEBIAN_APT[@]}" update >"$dir/update.log" 2>&1; then
        # Only a security archive without an index for this architecture may
        # fail (its packages are missing then); any other error stops here.
        if [ "$security" = "-" ] || grep '^E:' "$dir/update.log" \
                | grep -v -e '^E: Some index files failed to download' \
                | grep -v -F -e "E: Failed to fetch $security/" | grep -q . \
                || grep '^E: Failed to fetch' "$dir/update.log" | grep -q -v ' 404 '; then
            cat "$dir/update.log" >&2
            echo "apt-get update failed for $suite ($arch)" >&2
            return 1
        fi
    fi
}

debian_unpack() {  # deb root
    mkdir -p "$2"
    dpkg-deb -x "$1" "$2"
}
