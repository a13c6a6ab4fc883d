#!/usr/bin/env bash
# Builds the Debian package out/package/qrv-hmx07_<version>_amd64.deb from a Release build:
#   /usr/lib/vst3/QRV-HMX07.vst3, /usr/lib/lv2/QRV-HMX07.lv2, /usr/lib/clap/QRV-HMX07.clap,
#   /usr/bin/qrv-hmx07 (the Standalone
#   app) and /usr/bin/qrv-render, a desktop entry and icon for the app, manual pages, and the
#   licences in /usr/share/doc/qrv-hmx07. Dependencies are computed from the binaries
#   (dpkg-shlibdeps). Then checks it with lintian: any error fails the script.
#
# Environment:
#   QRV_BUILD_DIR    Release build folder (default: build)
#   QRV_PACKAGE_DIR  where the package and its staging tree go (default: out/package)
#   QRV_JOBS         parallel jobs (default: number of cores)
#   QRV_SKIP_SETUP   1 skips scripts/setup.sh (when the caller has just run it)
#   QRV_DEB_COMPRESSION  gzip (default: about 2 s here) or xz (a third smaller, about 30 s)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

[ "${QRV_SKIP_SETUP:-0}" = "1" ] || "$here/scripts/setup.sh"

build_dir="${QRV_BUILD_DIR:-$here/build}"
package_dir="${QRV_PACKAGE_DIR:-$here/out/package}"
mkdir -p "$package_dir"
package_dir="$(cd "$package_dir" && pwd)" # dpkg-shlibdeps runs elsewhere
jobs="${QRV_JOBS:-$(nproc)}"
name=qrv-hmx07
compression="${QRV_DEB_COMPRESSION:-gzip}"

cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
[ "$build_type" = "Release" ] || { echo "package: $build_dir is a $build_type build, not Release" >&2; exit 1; }
cmake --build "$build_dir" -j "$jobs" --target QRVHmx07_VST3 QRVHmx07_LV2 QRVHmx07_CLAP QRVHmx07_Standalone qrv-render

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
changelog_version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$here/packaging/changelog")
if [ "$version" != "$changelog_version" ]; then
    echo "package: the project is version $version but packaging/changelog starts with $changelog_version" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
deb="$package_dir/${name}_${version}_${arch}.deb"

artefacts="$build_dir/source/QRVHmx07_artefacts/Release"
root="$package_dir/root"
rm -rf "$root"
rm -f "$package_dir/${name}"_*.deb
umask 022
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/lib/clap" \
    "$root/usr/share/applications" "$root/usr/share/icons/hicolor/scalable/apps" \
    "$root/usr/share/man/man1" "$root/usr/share/doc/$name"

cp -R "$artefacts/VST3/QRV-HMX07.vst3" "$root/usr/lib/vst3/"
cp -R "$artefacts/LV2/QRV-HMX07.lv2" "$root/usr/lib/lv2/"
install -m 0644 "$artefacts/CLAP/QRV-HMX07.clap" "$root/usr/lib/clap/QRV-HMX07.clap"
install -m 0755 "$artefacts/Standalone/QRV-HMX07" "$root/usr/bin/$name"
install -m 0755 "$build_dir/tools/qrv-render" "$root/usr/bin/qrv-render"
install -m 0644 "$here/packaging/$name.desktop" "$root/usr/share/applications/$name.desktop"
install -m 0644 "$here/packaging/$name.svg" "$root/usr/share/icons/hicolor/scalable/apps/$name.svg"
for page in "$name.1" qrv-render.1; do
    sed "s/@VERSION@/$version/g" "$here/packaging/$page" | gzip -9n > "$root/usr/share/man/man1/$page.gz"
done

# Licences: our copyright file, with the full texts of the licences it names that Debian does not
# ship in /usr/share/common-licenses, taken from JUCE's own Debian copyright file.
doc="$root/usr/share/doc/$name"
{
    cat "$here/packaging/copyright.in"
    awk -v wanted="AGPL-3 ISC BSD-3-clause MIT~old Expat OFL-1.1" '
        BEGIN { n = split(wanted, w, " "); for (i = 1; i <= n; i++) want[w[i]] = 1 }
        /^$/ { if (keep) print ""; keep = 0; first = 1; next }
        first && /^License: / { keep = ($2 in want) && !(seen[$2]++); if (keep) print ""; }
        { first = 0; if (keep) print }
    ' "$here/.deps/juce/usr/share/doc/juce-modules-source/copyright"
} | cat -s > "$doc/copyright"
install -m 0644 "$here/resources/fonts/OFL-Cinzel.txt" "$here/resources/fonts/OFL-BebasNeue.txt" "$doc/"
gzip -9n < "$here/packaging/changelog" > "$doc/changelog.gz"

# Release binaries carry symbols; the package does not.
find "$root/usr" -type f \( -name '*.so' -o -name '*.clap' -o -path "$root/usr/bin/*" \) -print0 |
    xargs -0 strip --strip-unneeded --remove-section=.comment --remove-section=.note
find "$root/usr/lib" -type f \( -name '*.so' -o -name '*.clap' \) -exec chmod 0644 {} +

# Dependencies from the binaries' shared libraries (dpkg-shlibdeps wants a debian/control).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" > "$scratch/debian/control"
mapfile -t binaries < <(find "$root/usr" -type f \( -name '*.so' -o -name '*.clap' -o -path "$root/usr/bin/*" \) | sort)
depends=$(cd "$scratch" && dpkg-shlibdeps -O -e"${binaries[@]}" 2> "$scratch/shlibdeps.log" |
    sed -n 's/^shlibs:Depends=//p') || { cat "$scratch/shlibdeps.log" >&2; exit 1; }
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

# Debian's JUCE asks packages that compile its sources in to name it in Built-Using.
juce_debs=("$here"/.deps/debs/juce-modules-source_*.deb)
juce_source=$(dpkg-deb -f "${juce_debs[0]}" Source | cut -d' ' -f1)
built_using="${juce_source:-juce-modules-source} (= $(dpkg-deb -f "${juce_debs[0]}" Version))"

installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<EOF
Package: $name
Version: $version
Architecture: $arch
Maintainer: Tovrinel Audio <packages@tovrinel.audio>
Installed-Size: $installed_size
Depends: $depends
Built-Using: $built_using
Section: sound
Priority: optional
Homepage: https://tovrinel.audio
Description: harmonic midbass saturator (VST3, LV2, CLAP, standalone)
 QRV-HMX07 saturates only the mid-bass: it isolates the band between a low cut
 and a high cut, drives it into one of three curves, matches its loudness to
 the clean band if wanted, and blends it back with the dry signal, at 1x to 8x
 oversampling, followed by a tone tilt, a presence shelf and the output gain.
 .
 This package holds the VST3, LV2 and CLAP plug-ins, the standalone
 application and qrv-render, which renders audio files through the plug-in
 offline.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Z"$compression" --build "$root" "$deb" > /dev/null
echo "package: $deb ($(du -h "$deb" | cut -f1), depends: $depends)"

# lintian: errors fail; the warnings kept are listed (and explained) in the README.
lintian_log="$package_dir/lintian.log"
if ! lintian --fail-on error --display-level '>=warning' --allow-root "$deb" > "$lintian_log" 2>&1; then
    cat "$lintian_log" >&2
    echo "package: lintian reports errors" >&2
    exit 1
fi
if [ -s "$lintian_log" ]; then
    echo "package: lintian warnings:"
    sed 's/^/  /' "$lintian_log"
else
    echo "package: lintian reports no errors or warnings"
fi
