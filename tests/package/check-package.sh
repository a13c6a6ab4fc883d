#!/usr/bin/env bash
# usage: check-package.sh BUILD_DIR DEB
# Unpacks the Debian package into a scratch root (dpkg -x) and checks what it installs, from
# there: both plug-ins loaded by the host-level tests (identity, parameter table, latency, state,
# automation, bypass and bit-identical renders of the packaged LV2 against the packaged VST3),
# the packaged CLAP plug-in loaded from /usr/lib/clap (processing a block, then through the
# tests' CLAP host: descriptor, parameters, renders against the packaged VST3, state) and as
# Qtractor's plug-in scanner sees it, the packaged LV2 bundle through the LV2 tools, the packaged qrv-render rendering a file with
# the packaged VST3 it finds beside itself, and the files a desktop install expects.
# BUILD_DIR is a Release build with the host-level tests and qrv-demo built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$(cd "${1:?usage: check-package.sh BUILD_DIR DEB}" && pwd)"
deb="${2:?usage: check-package.sh BUILD_DIR DEB}"

root="$build_dir/package-root"
rm -rf "$root"
mkdir -p "$root"
dpkg -x "$deb" "$root"
echo "check-package: unpacked $(basename "$deb") into $root"

# Never the builder's own plug-in folders or presets.
export HOME="$build_dir/test-home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

for f in usr/lib/vst3/QRV-HMX07.vst3/Contents/x86_64-linux/QRV-HMX07.so \
         usr/lib/vst3/QRV-HMX07.vst3/Contents/Resources/moduleinfo.json \
         usr/lib/lv2/QRV-HMX07.lv2/manifest.ttl usr/lib/lv2/QRV-HMX07.lv2/dsp.ttl usr/lib/clap/QRV-HMX07.clap \
         usr/bin/qrv-hmx07 usr/bin/qrv-render usr/share/applications/qrv-hmx07.desktop \
         usr/share/icons/hicolor/scalable/apps/qrv-hmx07.svg usr/share/doc/qrv-hmx07/copyright \
         usr/share/doc/qrv-hmx07/OFL-Cinzel.txt usr/share/doc/qrv-hmx07/OFL-BebasNeue.txt; do
    [ -e "$root/$f" ] || { echo "check-package: the package has no /$f" >&2; exit 1; }
done

"$here/tests/lv2/check-bundle.sh" "$root/usr/lib/lv2/QRV-HMX07.lv2"

# Through the filter guard: a suite renamed away from the filter must fail here, not run nothing.
QRV_TEST_VST3_BUNDLE="$root/usr/lib/vst3/QRV-HMX07.vst3" QRV_TEST_LV2_BUNDLE="$root/usr/lib/lv2/QRV-HMX07.lv2" \
    "$here/tests/guards/run-gtest-filtered.sh" "$build_dir/tests/qrv_host_tests" 'HostSmoke.*:HostLv2.*' --gtest_brief=1

# The packaged CLAP plug-in, loaded as a host loads it (dlopen, clap_entry, the factory).
clap_check="$build_dir/test-output/package/clap-load-check"
mkdir -p "$(dirname "$clap_check")"
cc -std=c11 -O1 -I"$here/.deps/clap/include" "$here/tests/package/clap-load-check.c" -o "$clap_check" -ldl
"$clap_check" "$root/usr/lib/clap/QRV-HMX07.clap"
# And through the tests' CLAP host: its descriptor, parameters, renders (against the packaged
# VST3) and state.
QRV_TEST_CLAP_PLUGIN="$root/usr/lib/clap/QRV-HMX07.clap" QRV_TEST_VST3_BUNDLE="$root/usr/lib/vst3/QRV-HMX07.vst3" \
    "$here/tests/guards/run-gtest-filtered.sh" "$build_dir/tests/qrv_host_tests" \
    'HostClap.*:HostClapRender.*:HostClapState.*' --gtest_brief=1
"$here/tests/qtractor/check-qtractor-scan.sh" "$root/usr/lib/clap/QRV-HMX07.clap"

# The packaged renderer, given no --plugin, uses the VST3 installed beside it.
work="$build_dir/test-output/package"
mkdir -p "$work"
"$build_dir/tools/qrv-demo" generate "$work/in.wav" > /dev/null
"$root/usr/bin/qrv-render" --set drive=5 "$work/in.wav" "$work/out.wav" > "$work/render.log" 2>&1 ||
    { cat "$work/render.log"; echo "check-package: the packaged qrv-render failed" >&2; exit 1; }
grep -qF "$root/usr/lib/vst3/QRV-HMX07.vst3" "$work/render.log" ||
    { cat "$work/render.log"; echo "check-package: qrv-render did not use the packaged VST3" >&2; exit 1; }
[ -s "$work/out.wav" ] || { echo "check-package: qrv-render wrote nothing" >&2; exit 1; }
echo "check-package: packaged qrv-render rendered with $root/usr/lib/vst3/QRV-HMX07.vst3"
echo "check-package: OK"
