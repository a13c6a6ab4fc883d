#!/usr/bin/env bash
# Installs everything the build needs on a Debian 12 machine. Idempotent.
#  - Debian 12 build packages (apt, as root or through sudo), with the LV2 checkers (sordi's
#    sord_validate, the LV2 schemas of lv2-dev, lilv-utils), lintian for the package, and Ardour 7
#    with jemalloc for the render check in a real host (tests/ardour); qrv-render's loudness and
#    FLAC libraries (libebur128, libFLAC) and GNU parallel for its farm test
#  - JUCE 8 module sources + CMake API from Debian 13 ("trixie") packages, fetched with a
#    private apt configuration (the machine's own sources are never touched) and unpacked
#    into a cache folder (default: <repo>/.deps, ignored by git).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${QRV_DEPS_DIR:-$here/.deps}"
juce_version_wanted="8.0.6+ds-2"

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libpng-dev libjpeg-dev
          libfreetype-dev libfontconfig-dev libx11-dev libxext-dev libxrandr-dev
          libxinerama-dev libxcursor-dev libxrender-dev libasound2-dev libgtest-dev
          clang libclang-rt-14-dev lld ccache xvfb xauth imagemagick xdotool debian-archive-keyring
          sordi lv2-dev lilv-utils lintian ardour libjemalloc2
          libebur128-dev libflac-dev parallel)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

juce_root="$deps/juce"
stamp="$juce_root/.unpacked"
if [ ! -f "$stamp" ]; then
    echo "setup: fetching JUCE 8 from Debian trixie into $juce_root"
    apt_dir="$deps/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc" "$deps/debs"

    # Same archive URL as the machine's own Debian sources.
    mirror=""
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
    (cd "$deps/debs" && rm -f ./*.deb &&
        apt-get "${apt_opts[@]}" download "juce-modules-source-data=$v_data" "juce-modules-source=$v_src")

    rm -rf "$juce_root" && mkdir -p "$juce_root"
    for deb in "$deps"/debs/*.deb; do dpkg-deb -x "$deb" "$juce_root"; done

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
