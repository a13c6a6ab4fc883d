#!/usr/bin/env bash
# usage: check-qtractor-scan.sh FILE.clap
# Qtractor (Debian's) loads a CLAP plug-in first through its scanner process, which opens the
# file, creates and initialises each plug-in and reports what it found; the scanner's answer is
# what Qtractor then lists. This runs that scanner on FILE.clap (no display needed) and checks
# its report: one plug-in, QRV-HMX07, 2 audio inputs and outputs, no MIDI, 11 parameters, an
# editor.
set -euo pipefail
clap="$(realpath "${1:?usage: check-qtractor-scan.sh FILE.clap}")"

scanner=""
for s in /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan; do
    [ -x "$s" ] && { scanner="$s"; break; }
done
[ -n "$scanner" ] || { echo "check-qtractor-scan: Qtractor's plug-in scanner is not installed (scripts/setup.sh installs qtractor)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The scanner must not touch the caller's home or configuration.
report=$(echo "CLAP:$clap" | HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" XDG_RUNTIME_DIR="$scratch" \
    QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2> "$scratch/stderr" | grep '^CLAP|' || true)

# name | audio ins:outs | MIDI ins:outs | params in:out | flags | file | index | id
expected="CLAP|QRV-HMX07|2:2|0:0|11:0|"
if [ "$(printf '%s\n' "$report" | grep -c .)" != 1 ] || [[ "$report" != "$expected"* ]] \
    || [[ "$(cut -d'|' -f6 <<< "$report")" != *EXT* ]] || [ "$(cut -d'|' -f7 <<< "$report")" != "$clap" ]; then
    echo "check-qtractor-scan: Qtractor's scanner reported:" >&2
    printf '  %s\n' "${report:-(nothing)}" >&2
    sed 's/^/  stderr: /' "$scratch/stderr" >&2
    echo "check-qtractor-scan: expected one plug-in: ${expected}<flags with EXT>|$clap|0|<id>" >&2
    exit 1
fi
echo "check-qtractor-scan: Qtractor's scanner loaded $clap: $report"
