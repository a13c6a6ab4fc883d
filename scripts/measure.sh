#!/usr/bin/env bash
# Builds the plug-in and the measuring tool, then measures the built VST3 hosted as a DAW hosts it
# and writes the measurement sheet: docs/measurements.md and its plots in docs/measurements/.
#
#   scripts/measure.sh [BUILD_DIR]
#
# BUILD_DIR (or the QRV_BUILD_DIR environment variable; default <repo>/build) is configured as a
# Release build if needed. QRV_MEASURE_DIR (default <repo>/docs) is where the sheet goes.
# Measuring takes a few minutes; CPU figures are best taken on an otherwise idle machine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/build-folder.sh" "$@"
out_dir="${QRV_MEASURE_DIR:-$here/docs}"

build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")"
if [ "$build_type" != "Release" ]; then
    echo "measure: $build_dir is a '$build_type' build; figures are only meaningful from a Release build" >&2
    exit 1
fi

echo "== Building the plug-in and the measuring tool ($build_dir)"
cmake --build "$build_dir" -j "$jobs" --target QRVHmx07_VST3 qrv-measure qrv-measure-engine

mkdir -p "$out_dir"
# HOME points into the build, so hosting the plug-in leaves the user's settings alone.
measure_home="$build_dir/measure-home"
mkdir -p "$measure_home"
HOME="$measure_home" XDG_CONFIG_HOME="$measure_home/.config" \
    "$build_dir/tools/measure/qrv-measure" --out "$out_dir" --engine "$build_dir/tools/measure/qrv-measure-engine"
