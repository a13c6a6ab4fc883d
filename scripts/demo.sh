#!/usr/bin/env bash
# Renders a generated bass line through every factory preset of QRV-HMX07 with qrv-render (the
# VST3 plug-in hosted offline, no DAW needed), then prints a table and draws one picture.
#
#   scripts/demo.sh [BUILD_DIR]
#
# BUILD_DIR (or the QRV_BUILD_DIR environment variable; default <repo>/build) is configured if
# needed; the renderer and the demo helper are built there. Results go to QRV_DEMO_DIR
# (default <repo>/out/demo).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/build-folder.sh" "$@"
out_dir="${QRV_DEMO_DIR:-$here/out/demo}"

echo "== Building the renderer and the demo helper ($build_dir)"
cmake --build "$build_dir" -j "$jobs" --target qrv-render qrv-demo

render="$build_dir/tools/qrv-render"
demo="$build_dir/tools/qrv-demo"

mkdir -p "$out_dir"
rm -f "$out_dir"/*.wav "$out_dir"/*.png "$out_dir"/summary.txt

input="$out_dir/bassline.wav"
"$demo" generate "$input"
echo "== Bass line: $input"

echo "== Rendering every factory preset"
mapfile -t presets < <("$render" --list-presets)
if [ "${#presets[@]}" -eq 0 ]; then
    echo "demo: qrv-render lists no factory presets" >&2
    exit 1
fi

report_args=()
for name in "${presets[@]}"; do
    slug="$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9]\{1,\}/-/g' -e 's/^-//' -e 's/-$//')"
    file="$out_dir/$slug.wav"
    summary="$("$render" --preset "$name" "$input" "$file" 2> /dev/null)" || {
        echo "demo: rendering \"$name\" failed:" >&2
        "$render" --preset "$name" "$input" "$file" || true
        exit 1
    }
    latency="$(printf '%s\n' "$summary" | sed -n 's/^ *latency *\([0-9]*\) samples.*/\1/p')"
    speed="$(printf '%s\n' "$summary" | sed -n 's/^ *speed *\([0-9.]*x realtime\).*/\1/p')"
    printf '  %-22s -> %s  (latency %s samples, %s)\n' "$name" "${file#"$here"/}" "$latency" "$speed"
    report_args+=("$name=$file")
done

echo
echo "== Results"
"$demo" report --input "$input" --picture "$out_dir/presets.png" --summary "$out_dir/summary.txt" "${report_args[@]}"

echo
echo "Files are in $out_dir:"
echo "  bassline.wav         the generated input (32-bit float, 48 kHz stereo)"
echo "  NN-<preset>.wav      one render per factory preset (24-bit)"
echo "  presets.png          waveforms and spectra of every preset against the input"
echo "  summary.txt          the table above"
