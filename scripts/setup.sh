#!/usr/bin/env bash
# Installs everything the build needs on a Debian 12 machine. Idempotent.
#  - Debian 12 build packages (apt, as root or through sudo), with the LV2 checkers (sordi's
#    sord_validate, the LV2 schemas of lv2-dev, lilv-utils), lintian for the package, Ardour 7
#    with jemalloc for the render check in a real host (tests/ardour), and Qtractor, whose plug-in
#    scanner the package check runs on the CLAP plug-in (tests/qtractor)
#  - JUCE 8 module sources + CMake API from Debian 13 ("trixie") packages, fetched with a
#    private apt configuration (the machine's own sources are never touched) and unpacked
#    into a cache folder (default: <repo>/.deps, ignored by git).
#  - The CLAP 1.1.1 headers from trixie's dpf-source package, fetched the same way; only the
#    headers are kept (.deps/clap/include/clap), nothing else of that package.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${QRV_DEPS_DIR:-$here/.deps}"
juce_version_wanted="8.0.6+ds-2"

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libpng-dev libjpeg-dev
          libfreetype-dev libfontconfig-dev libx11-dev libxext-dev libxrandr-dev
          libxinerama-dev libxcursor-dev libxrender-dev libasound2-dev libgtest-dev
          clang libclang-rt-14-dev lld ccache xvfb xauth imagemagick xdotool debian-archive-keyring
          sordi lv2-dev lilv-utils lintian ardour libjemalloc2 qtractor)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A private apt configuration for trixie, set up once on first use.
apt_opts=()
trixie_apt() {
    [ "${#apt_opts[@]}" -gt 0 ] && return
    local apt_dir="$deps/apt" mirror="" f
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc" "$deps/debs"

    # Same archive URL as the machine's own Debian sources.
    for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
        [ -f "$f" ] || continue
        mirror=$(grep -E '^(URIs:|deb )' "$f" | grep -Eo 'https?://[^ ]*/debian/?( |$)' | head -n1 | tr -d ' ' || true)
        [ -n "$mirror" ] && break
    done
    mirror="${mirror:-http://deb.debian.org/debian}"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} trixie main" \
        > "$apt_dir/etc/sources.list"

    apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/etc/sources.list" -o "Dir::Etc::sourceparts=-"
              -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
              -o "APT::Get::List-Cleanup=0" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
    apt-get "${apt_opts[@]}" update -qq
}

juce_root="$deps/juce"
stamp="$juce_root/.unpacked"
if [ ! -f "$stamp" ]; then
    echo "setup: fetching JUCE 8 from Debian trixie into $juce_root"
    trixie_apt

    pick_version() {
        local pkg="$1" v
        if apt-cache "${apt_opts[@]}" madison "$pkg" | awk '{print $3}' | grep -qx "$juce_version_wanted"; then
            echo "$juce_version_wanted"; return
        fi
        v=$(apt-cache "${apt_opts[@]}" madison "$pkg" | awk '{print $3}' | grep -E '^8\.0\.' | head -n1)
        [ -n "$v" ] || { echo "setup: no JUCE 8.0.x version of $pkg in trixie" >&2; exit 1; }
        echo "$v"
    }
    v_data=$(pick_version juce-modules-source-data)
    v_src=$(pick_version juce-modules-source)
    (cd "$deps/debs" && rm -f ./juce-modules-source*.deb &&
        apt-get "${apt_opts[@]}" download "juce-modules-source-data=$v_data" "juce-modules-source=$v_src")

    rm -rf "$juce_root" && mkdir -p "$juce_root"
    for deb in "$deps"/debs/juce-modules-source*.deb; do dpkg-deb -x "$deb" "$juce_root"; done

    modules="$juce_root/usr/share/juce/modules"
    grep -q 'version:.*8\.0' "$modules/juce_core/juce_core.h" ||
        { echo "setup: unpacked juce_core is not JUCE 8.0" >&2; exit 1; }
    grep -q 'kVstVersionString[[:space:]]*"VST 3.7.12"' "$modules/juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/vsttypes.h" ||
        { echo "setup: bundled VST3 SDK is not 3.7.12" >&2; exit 1; }
    ls -d "$juce_root"/usr/lib/*/cmake/JUCE-8.0.* > /dev/null ||
        { echo "setup: JUCE CMake files missing" >&2; exit 1; }
    touch "$stamp"
fi
echo "setup: JUCE $(grep -m1 'version:' "$juce_root/usr/share/juce/modules/juce_core/juce_core.h" | awk '{print $2}') in $juce_root"

# CLAP headers (MIT): only usr/share/dpf/distrho/src/clap of dpf-source is kept, as
# .deps/clap/include/clap so that sources include <clap/entry.h>-style paths.
clap_root="$deps/clap"
clap_stamp="$clap_root/.unpacked"
if [ ! -f "$clap_stamp" ]; then
    echo "setup: fetching the CLAP headers (dpf-source) from Debian trixie into $clap_root"
    trixie_apt
    (cd "$deps/debs" && rm -f ./dpf-source_*.deb && apt-get "${apt_opts[@]}" download dpf-source)
    unpack_dir="$deps/dpf-unpack"
    rm -rf "$unpack_dir" "$clap_root" && mkdir -p "$unpack_dir" "$clap_root/include"
    dpkg-deb -x "$deps"/debs/dpf-source_*.deb "$unpack_dir"
    [ -f "$unpack_dir/usr/share/dpf/distrho/src/clap/entry.h" ] ||
        { echo "setup: dpf-source has no CLAP headers under usr/share/dpf/distrho/src/clap" >&2; exit 1; }
    cp -r "$unpack_dir/usr/share/dpf/distrho/src/clap" "$clap_root/include/clap"
    rm -rf "$unpack_dir"
    grep -Eq 'CLAP_VERSION_MAJOR[[:space:]]+\(\(uint32_t\)1\)' "$clap_root/include/clap/version.h" ||
        { echo "setup: unexpected CLAP version in dpf-source" >&2; exit 1; }
    touch "$clap_stamp"
fi
echo "setup: CLAP $(grep -Eo 'CLAP_VERSION_(MAJOR|MINOR|REVISION) \(\(uint32_t\)[0-9]+' "$clap_root/include/clap/version.h" | grep -Eo '[0-9]+$' | paste -sd.) headers in $clap_root/include"
