#!/usr/bin/env bash
# Sets up the machine (if needed), builds the plug-ins and the Standalone app in Release,
# installs QRV-HMX07.vst3 into ~/.vst3, QRV-HMX07.lv2 into ~/.lv2 and QRV-HMX07.clap into ~/.clap,
# then runs the demo: a generated bass line rendered through every factory preset by the offline
# renderer (results in out/demo).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

"$here/scripts/setup.sh"

build_dir="${QRV_BUILD_DIR:-$here/build}"
jobs="${QRV_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs" --target QRVHmx07_VST3 QRVHmx07_LV2 QRVHmx07_CLAP QRVHmx07_Standalone

artefacts="$build_dir/source/QRVHmx07_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QRV-HMX07.vst3"
cp -R "$artefacts/VST3/QRV-HMX07.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QRV-HMX07.vst3"
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/QRV-HMX07.lv2"
cp -R "$artefacts/LV2/QRV-HMX07.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.lv2/QRV-HMX07.lv2"
mkdir -p "$HOME/.clap"
install -m 0755 "$artefacts/CLAP/QRV-HMX07.clap" "$HOME/.clap/QRV-HMX07.clap"
echo "Installed $HOME/.clap/QRV-HMX07.clap"
echo "Standalone app: $artefacts/Standalone/QRV-HMX07"

"$here/scripts/demo.sh" "$build_dir"
