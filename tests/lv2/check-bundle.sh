#!/usr/bin/env bash
# usage: check-bundle.sh BUNDLE
# Checks an LV2 bundle as LV2 hosts read it, with Debian's own LV2 tools:
#   1. sord_validate (sordi) against the LV2 schemas (lv2-dev, /usr/lib/lv2): no error apart from
#      the known ones that JUCE 8.0.6's Turtle writer makes, listed and explained in
#      check-validation.sh, and every error the tool counts read from its report;
#   2. sordi parses every file, and the plug-in declares the eleven parameters (their order,
#      names and ranges are checked by the host-level tests);
#   3. lv2ls (lilv-utils) lists the plug-in from a search path holding only this bundle, and
#      lv2info shows its name, class, UI and ports.
set -euo pipefail

bundle="${1:?usage: check-bundle.sh BUNDLE}"
bundle="$(cd "$bundle" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
uri="https://tovrinel.audio/plugins/qrv-hmx07"
schemas=/usr/lib/lv2

for tool in sord_validate sordi lv2ls lv2info dpkg-query; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool not found (scripts/setup.sh installs it)" >&2; exit 1; }
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- 1. Schema validation ---------------------------------------------------------------------
# check-validation.sh holds the known findings of JUCE's Turtle writer and reads the report.
mapfile -t schema_files < <(dpkg-query -L lv2-dev | grep -E "^$schemas/.*\.ttl\$" | sort)
[ "${#schema_files[@]}" -gt 0 ] || { echo "FAIL: lv2-dev lists no schemas in $schemas" >&2; exit 1; }
validation=$(sord_validate "${schema_files[@]}" "$bundle"/*.ttl 2>&1 || true)
printf '%s\n' "$validation" | "$here/check-validation.sh" "$uri" || fail "sord_validate findings (above)"

# --- 2. Turtle syntax and the parameters ------------------------------------------------------
for ttl in "$bundle"/*.ttl; do
    sordi "$ttl" > /dev/null 2>&1 || fail "sordi cannot parse $(basename "$ttl")"
done
parameters=$(sordi "$bundle/dsp.ttl" 2> /dev/null |
    grep -F '<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#Parameter>' |
    sed 's/ .*//' | tr -d '<>' | sed "s|^$uri:||" | sort | tr '\n' ' ')
expected="auto_gain bypass drive high_freq low_freq mix mode output oversampling presence tone "
[ "$parameters" = "$expected" ] || fail "parameters: '$parameters', expected '$expected'"
echo "parameters: $parameters"

# --- 3. lilv: discovery and description ------------------------------------------------------
path=$(mktemp -d)
trap 'rm -rf "$path"' EXIT
ln -s "$bundle" "$path/$(basename "$bundle")"
listed=$(LV2_PATH="$path" lv2ls 2>&1)
[ "$listed" = "$uri" ] || fail "lv2ls lists '$listed', expected only $uri"

info=$(LV2_PATH="$path" lv2info "$uri" 2>&1)
expect_info() { # description, extended regular expression
    grep -Eq "$2" <<< "$info" || fail "lv2info: no $1"
}
expect_info "name" '^[[:space:]]*Name:[[:space:]]+QRV-HMX07$'
expect_info "author" '^[[:space:]]*Author:[[:space:]]+Tovrinel Audio$'
expect_info "latency port" 'Has latency:[[:space:]]+yes'
expect_info "X11 UI" 'Class:[[:space:]]+http://lv2plug.in/ns/extensions/ui#X11UI'
expect_info "state interface" 'Extension Data:.*http://lv2plug.in/ns/ext/state#interface'
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 in out latency freeWheeling enabled; do
    expect_info "port $symbol" "^[[:space:]]*Symbol:[[:space:]]+$symbol\$"
done
ports=$(grep -Ec '^[[:space:]]*Port [0-9]+:$' <<< "$info" || true)
[ "$ports" = 9 ] || fail "lv2info shows $ports ports, expected 9"
echo "lv2ls: $listed; lv2info: $ports ports"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed for $bundle" >&2
    exit 1
fi
echo "LV2 bundle OK: $bundle"
