#!/usr/bin/env bash
# Renders one file through Debian's Ardour 7, headless (its Lua session tool, dummy backend), with
# the plug-in as VST3 and as LV2, and compares each export with qrv-render's rendering of the same
# file, after the plug-in's latency.
#
#   tests/ardour/check-ardour.sh BUILD_DIR [INPUT.wav]
#
# BUILD_DIR holds the built bundles and tools (source/QRVHmx07_artefacts/<config>/{VST3,LV2},
# tools/qrv-render, tools/qrv-demo). INPUT is mono or stereo WAV (default: the demo's bass line at
# 48 kHz). The file played is INPUT led by 250 ms of silence, for Ardour and qrv-render alike: in a
# session the plug-in has been running on silence before the export starts, and auto gain rests
# at its floor on silence, while qrv-render starts a fresh plug-in; 250 ms lets the fresh one
# reach the same state before the first note.
#
# Cases: the default settings, 1X, GRIT at 8X with mix 75 % and auto gain off, and Bypass set
# through Ardour's control. The exports must equal qrv-render's output to the bit, and be neither
# silent nor (at any gain) the input, bypass excepted, which must be the input to the bit: both
# programs run the same plug-in, so that is what tells a working plug-in from a broken one.
# Then, per format: the latency Ardour reads at every oversampling choice equals qrv-render's;
# and the change table of motion.lua (tone and presence steps, WARM to CRUSH, 4X to 8X to 2X,
# bypass on and off, a drive ramp) played as automation with the latency fixed: the latency the
# host reads never changes, no step around a change is more than twice the steady signal's (four
# times for oversampling), there is no gap, and after each change the output equals a still
# rendering of the new settings, in time with the input.
# Nothing outside a scratch folder in BUILD_DIR is touched (Ardour's configuration, plug-in
# cache and sessions included). Exit status 0 when every render passes, 1 when one fails, 2 when
# the build lacks something needed, 77 (ctest's skip) when Ardour or jemalloc is not installed;
# under CI (CI=true) a missing Ardour or jemalloc is a failure (1), since setup installs both.
#
# Ardour runs with jemalloc (Debian's libjemalloc2): Debian 12's Ardour 7.3 aborts with a glibc
# heap-corruption report in its export teardown in about a third of runs here, with an empty
# track and no plug-in as well. The verdict rests on the exported samples, compared bit for bit.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
# Only shell built-ins up to the Ardour check: its self-test runs this script with an empty PATH.
build="$(cd "$1" && pwd)"
ardour_lua="$(command -v ardour7-lua || true)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
jemalloc=/usr/lib/x86_64-linux-gnu/libjemalloc.so.2
if [ -z "$ardour_lua" ] || [ ! -x "$scanner" ] || [ ! -f "$jemalloc" ]; then
    message="Debian's ardour (Ardour 7: ardour7-lua, ardour-vst3-scanner) and libjemalloc2 packages are needed (scripts/setup.sh)"
    if [ "${CI:-}" = true ]; then
        echo "check-ardour: FAIL: $message" >&2
        exit 1
    fi
    echo "check-ardour: SKIPPED: $message"
    exit 77
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shopt -s nullglob
vst3=("$build"/source/QRVHmx07_artefacts/*/VST3/QRV-HMX07.vst3)
lv2=("$build"/source/QRVHmx07_artefacts/*/LV2/QRV-HMX07.lv2)
shopt -u nullglob
render="$build/tools/qrv-render"
if [ ${#vst3[@]} -ne 1 ] || [ ${#lv2[@]} -ne 1 ] || [ ! -x "$render" ]; then
    echo "check-ardour: $build has no (single) built VST3, LV2 and qrv-render" >&2
    exit 2
fi

work="$build/ardour-check"
rm -rf "$work"
mkdir -p "$work/home/.vst3" "$work/home/.lv2" "$work/export"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export LV2_PATH="$HOME/.lv2"
ln -s "${vst3[0]}" "$HOME/.vst3/"
ln -s "${lv2[0]}" "$HOME/.lv2/"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/player.lua" "$XDG_CONFIG_HOME/ardour7/scripts/qrv_check_player.lua"
cp "$here/float-wav.preset" "$XDG_CONFIG_HOME/ardour7/export/qrv-check.preset"
export_preset=3f1d6c2a-8e54-4b7a-9c1e-5a7d2b90e4c3
vst3_id=ABCDEF019182FAEB546F767251683037
lv2_uri=https://tovrinel.audio/plugins/qrv-hmx07

# Ardour's session tool reads only its VST3 cache: index the bundle the way Ardour itself does.
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$HOME/.vst3/QRV-HMX07.vst3"

lua_quote() { # a shell string as a Lua long string
    printf '[==[%s]==]' "$1"
}
run_lua() { # job-table-text script.lua -> runs the helpers, the job and the script in one interpreter
    { printf 'job = %s\n' "$1"; cat "$here/wav.lua" "$here/state.lua" "$here/motion.lua" "$here/session.lua" "$2"; } > "$work/run.lua"
    local status=0
    LD_PRELOAD="$jemalloc" "$ardour_lua" "$work/run.lua" > "$work/run.log" 2>&1 || status=$?
    # The scripts' own findings start with "result "; the rest is Ardour's log.
    sed -n 's/^result //p' "$work/run.log"
    if [ "$status" -ne 0 ]; then
        grep -v '^\(ACE\|AVL\|result \)' "$work/run.log" | tail -n 20 >&2
        return 1
    fi
}

# The file to play.
source_file="${2:-}"
if [ -z "$source_file" ]; then
    source_file="$work/bassline.wav"
    "$build/tools/qrv-demo" generate "$source_file" --rate 48000 > /dev/null
fi
input="$work/input.wav"
cat > "$work/pad.lua" << 'EOF'
local f = wav.read (job.source)
local lead = math.floor (f.rate * 0.25)
local samples = {}
-- Always stereo, as the track plays it (the player gives a mono file to both channels), so every
-- comparison has the same channels on both sides.
assert (f.channels <= 2, "the check plays mono or stereo files")
for c = 1, 2 do
	local source = f.samples[math.min (c, f.channels)]
	samples[c] = {}
	for i = 1, lead do samples[c][i] = 0 end
	for i = 1, f.frames do samples[c][lead + i] = source[i] end
end
wav.write (job.output, f.rate, samples)
EOF
run_lua "{ source = $(lua_quote "$source_file"), output = $(lua_quote "$input") }" "$work/pad.lua" > /dev/null

# name | qrv-render options | VST3 (parameter index = normalised value) | LV2 (symbol = value) |
# least departure from the input in dB (wav.departure; empty: not checked) | "input" when the
# export must be the input itself, delayed by the latency
# Beside equalling qrv-render, every export must be no more than 20 dB below the input (not
# silent) and depart from it by at least the figure given, which a copy of the input at any gain
# (-inf) does not. Measured on the demo's bass line: -32 dB at the default drive, -8 dB for GRIT
# at 8X with mix 75 %; the floors leave about 12 dB for other material and later tuning.
cases=(
    "default||{}|{}|-45"
    "1x|--set oversampling=1X|{ [8] = 0 }|{ oversampling = 0 }|-45"
    "grit-8x|--set mode=GRIT --set mix=75% --set oversampling=8X --set auto_gain=off|{ [4] = 0.5, [1] = 0.75, [8] = 1, [9] = 0 }|{ mode = 1, mix = 0.75, oversampling = 3, auto_gain = 0 }|-20"
    "bypass|--set bypass=on|{ [10] = 1 }|{ bypass = 1 }||input"
)
quieter_db=20

started=$SECONDS
failures=0
common="input = $(lua_quote "$input"), export_dir = $(lua_quote "$work/export"), export_preset = '$export_preset'"
out="$(run_lua "{ $common, session = $(lua_quote "$work/session-player"), name = 'player' }" "$here/render.lua")" || failures=$((failures + 1))
echo "$out" | grep -v '^base_offset='
base=$(echo "$out" | sed -n 's/^base_offset=//p')
if [ -z "$base" ]; then
    echo "check-ardour: the session did not play the file back" >&2
    exit 1
fi

for case in "${cases[@]}"; do
    IFS='|' read -r name options vst3_settings lv2_settings min_departure is_input <<< "$case"
    reference="$work/$name-qrv-render.wav"
    # shellcheck disable=SC2086 # options are words
    "$render" --quiet --float --plugin "${vst3[0]}" $options "$input" "$reference"
    for format in VST3 LV2; do
        if [ "$format" = VST3 ]; then id=$vst3_id settings=$vst3_settings; else id=$lv2_uri settings=$lv2_settings; fi
        job="{ $common, session = $(lua_quote "$work/session-$name-$format"), name = '$name-$format',
               case = '$name', format = '$format', plugin_id = '$id', settings = $settings,
               reference = $(lua_quote "$reference"), base_offset = $base, tolerance = 0,
               quieter_db = $quieter_db, min_departure_db = ${min_departure:-nil},
               is_input = $([ "$is_input" = input ] && echo true || echo false) }"
        run_lua "$job" "$here/render.lua" || failures=$((failures + 1))
    done
done

reported_latency() { # qrv-render's output -> the latency it reports, in samples
    sed -n 's/^  latency  \([0-9]*\) samples.*/\1/p'
}

# The latency per oversampling choice, as Ardour reads it from each format with the latency
# following the choice (the default), against what qrv-render reports for the same choice.
expected="{"
for choice in 0 1 2 3; do
    words=(1X 2X 4X 8X)
    reported=$("$render" --plugin "${vst3[0]}" --set oversampling="${words[$choice]}" "$input" "$work/latency-probe.wav" \
        2>> "$work/qrv-render.log" | reported_latency)
    expected="$expected [$choice] = ${reported:-nil},"
done
expected="$expected }"
run_lua "{ session = $(lua_quote "$work/session-latency"), vst3_id = '$vst3_id', lv2_uri = '$lv2_uri', expected = $expected }" \
    "$here/latency.lua" || failures=$((failures + 1))

# The change table as automation, each format with the latency fixed: the session is built and
# saved, the fixed latency put into the plug-in's saved state, and the session played.
motion_input="$work/motion-input.wav"
run_lua "{ output = $(lua_quote "$motion_input") }" <(printf 'motion.write_input (job.output)\n') > /dev/null
references="{"
segment=0
while IFS= read -r options; do
    segment=$((segment + 1))
    reference="$work/motion-segment-$segment.wav"
    # shellcheck disable=SC2086 # options are words
    fixed_latency=$("$render" --float --plugin "${vst3[0]}" $options "$motion_input" "$reference" \
        2>> "$work/qrv-render.log" | reported_latency)
    references="$references $(lua_quote "$reference"),"
done < <(run_lua "{}" <(printf 'for _, s in ipairs (motion.segments ()) do print ("result " .. motion.render_options (s.settings)) end\n'))
references="$references }"
for format in VST3 LV2; do
    if [ "$format" = VST3 ]; then id=$vst3_id; else id=$lv2_uri; fi
    session="$work/session-motion-$format"
    job="{ phase = 'build', session = $(lua_quote "$session"), format = '$format', plugin_id = '$id', lv2_uri = '$lv2_uri' }"
    if ! run_lua "$job" "$here/automate.lua"; then
        failures=$((failures + 1))
        continue
    fi
    state_files="{"
    while IFS= read -r file; do state_files="$state_files $(lua_quote "$file"),"; done < <(find "$session/plugins" -name state.ttl 2> /dev/null)
    state_files="$state_files }"
    # Only the latency choice: every parameter keeps its value (and follows its automation).
    put="assert (state.put_in_session (job.file, job.state_files, job.xml, job.vst3_class, job.lv2_uri) == 1, 'the saved session holds no single plug-in state')"
    if ! run_lua "{ file = $(lua_quote "$session/check.ardour"), state_files = $state_files, vst3_class = '$vst3_id', lv2_uri = '$lv2_uri',
                    xml = [[<PARAMETERS><LATENCY mode=\"fixed\"/></PARAMETERS>]] }" <(printf '%s\n' "$put"); then
        failures=$((failures + 1))
        continue
    fi
    job="{ phase = 'play', session = $(lua_quote "$session"), format = '$format', input = $(lua_quote "$motion_input"),
           export_dir = $(lua_quote "$work/export"), export_preset = '$export_preset', name = 'motion-$format',
           base_offset = $base, latency = ${fixed_latency:-nil}, references = $references }"
    run_lua "$job" "$here/automate.lua" || failures=$((failures + 1))
done

echo "Ardour renders: $((SECONDS - started)) s"
if [ "$failures" -ne 0 ]; then
    echo "check-ardour: $failures check(s) failed (the lines marked FAIL above; files in $work)" >&2
    exit 1
fi
echo "check-ardour: every Ardour render equals qrv-render's, VST3 and LV2; the latencies agree; the automated changes are smooth, gapless and in time"
