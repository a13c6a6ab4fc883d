#!/usr/bin/env bash
# usage: check-bundle.sh BUNDLE
# Checks an LV2 bundle as LV2 hosts read it, with Debian's own LV2 tools:
#   1. sord_validate (sordi) against the LV2 schemas (lv2-dev, /usr/lib/lv2): no error apart from
#      the known ones that JUCE 8.0.6's Turtle writer makes, listed and explained below;
#   2. sordi parses every file, and the plug-in declares the eleven parameters (their order,
#      names and ranges are checked by the host-level tests);
#   3. lv2ls (lilv-utils) lists the plug-in from a search path holding only this bundle, and
#      lv2info shows its name, class, UI and ports.
set -euo pipefail

bundle="${1:?usage: check-bundle.sh BUNDLE}"
bundle="$(cd "$bundle" && pwd)"
uri="https://tovrinel.audio/plugins/qrv-hmx07"
schemas=/usr/lib/lv2

for tool in sord_validate sordi lv2ls lv2info dpkg-query; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool not found (scripts/setup.sh installs it)" >&2; exit 1; }
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- 1. Schema validation ---------------------------------------------------------------------
# Findings of JUCE 8.0.6's Turtle writer, each as its message and the URIs of its triple other
# than our own (blank nodes, literals and the plug-in's own URIs left out). They do not stop hosts
# from loading the plug-in; any other finding fails.
#  - doap:maintainer and doap:release describe a doap:Project; LV2 1.18 does not declare
#    lv2:Plugin a kind of doap:Project (only the class of LV2's own extension documents).
#  - The UI lists ui:noUserResize (a feature) under lv2:extensionData and opts:interface
#    (extension data) under lv2:optionalFeature.
#  - Choice and switch parameters carry lv2:portProperty (lv2:enumeration, lv2:toggled), whose
#    domain is lv2:Port, although they are lv2:Parameter: it is how JUCE tells hosts they are
#    discrete.
#  - The preset's state refers to JUCE's own program-number property, which no schema defines.
allowed=(
    "Subject not in domain <http://usefulinc.com/ns/doap#Project> | http://usefulinc.com/ns/doap#maintainer"
    "Subject not in domain <http://usefulinc.com/ns/doap#Project> | http://usefulinc.com/ns/doap#release"
    "Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData> | http://lv2plug.in/ns/lv2core#extensionData http://lv2plug.in/ns/extensions/ui#noUserResize"
    "Object not in range <http://lv2plug.in/ns/lv2core#Feature> | http://lv2plug.in/ns/lv2core#optionalFeature http://lv2plug.in/ns/ext/options#interface"
    "Subject not in domain <http://lv2plug.in/ns/lv2core#Port> | http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#enumeration"
    "Subject not in domain <http://lv2plug.in/ns/lv2core#Port> | http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#toggled"
    "Use of undefined property |"
    "Property <$uri:Program> has no label |"
)

mapfile -t schema_files < <(dpkg-query -L lv2-dev | grep -E "^$schemas/.*\.ttl\$" | sort)
[ "${#schema_files[@]}" -gt 0 ] || { echo "FAIL: lv2-dev lists no schemas in $schemas" >&2; exit 1; }
validation=$(sord_validate "${schema_files[@]}" "$bundle"/*.ttl 2>&1 || true)
# sord_validate prints each error's message, then the terms of its triple one per indented line.
findings=$(printf '%s\n' "$validation" | awk -v own="$uri" '
    function flush() { if (msg != "") print msg " |" terms; msg = ""; terms = "" }
    /^error: / { flush(); msg = substr($0, 8); next }
    /^Found / { flush(); next }
    /^[ \t]+[^ \t]/ {
        term = $0; sub(/^[ \t]+/, "", term)
        if (msg != "" && term ~ /^[a-z]+:/ && index(term, own) != 1) terms = terms " " term
        next
    }
    END { flush() }' | sort -u)
unexpected=0
while IFS= read -r finding; do
    [ -n "$finding" ] || continue
    known=0
    for a in "${allowed[@]}"; do [ "$finding" = "$a" ] && known=1; done
    if [ "$known" = 0 ]; then
        fail "sord_validate: $finding"
        unexpected=$((unexpected + 1))
    fi
done <<< "$findings"
summary=$(printf '%s\n' "$validation" | grep -E '^Found [0-9]+ errors' || true)
[ -n "$summary" ] || fail "sord_validate printed no summary: $validation"
echo "sord_validate: ${summary:-?}; $unexpected not among JUCE's known findings"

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
