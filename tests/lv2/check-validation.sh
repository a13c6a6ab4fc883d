#!/usr/bin/env bash
# usage: sord_validate ... 2>&1 | check-validation.sh PLUGIN_URI [REPORT]
# Reads sord_validate's report and fails on any finding other than the known ones that JUCE
# 8.0.6's Turtle writer makes (listed and explained below, each by its exact triple), and when
# the findings read do not add up to the tool's own "Found N errors": a change in the report's
# layout must not drop findings unnoticed.
#
# sord_validate (Debian's sordi 0.16) prints each finding as "error: MESSAGE", then the subject,
# predicate and object of its triple one per indented line (sometimes after an empty line), and
# ends with "Found N errors among F files (checked R restrictions)". Blank nodes print as their
# label (b123), which differs from run to run; they are compared as "_:".
set -euo pipefail

uri="${1:?usage: check-validation.sh PLUGIN_URI [REPORT] (default: standard input)}"
input="${2:--}"
doap=http://usefulinc.com/ns/doap
lv2=http://lv2plug.in/ns/lv2core
ui=http://lv2plug.in/ns/extensions/ui
opts=http://lv2plug.in/ns/ext/options

# message | subject | predicate | object
#  - doap:maintainer and doap:release describe a doap:Project; LV2 1.18 does not declare
#    lv2:Plugin a kind of doap:Project (only the class of LV2's own extension documents).
#  - The UI lists ui:noUserResize (a feature) under lv2:extensionData and opts:interface
#    (extension data) under lv2:optionalFeature.
#  - The choice and switch parameters carry lv2:portProperty (lv2:enumeration, lv2:toggled),
#    whose domain is lv2:Port, although they are lv2:Parameter: it is how JUCE tells hosts they
#    are discrete. Auto gain and bypass are switches, mode and oversampling choices.
#  - The default preset's state holds JUCE's own program-number property (<uri>:Program = 0),
#    which no schema defines or labels.
allowed=(
    "Subject not in domain <$doap#Project> | $uri | $doap#maintainer | _:"
    "Subject not in domain <$doap#Project> | $uri | $doap#release | _:"
    "Object not in range <$lv2#ExtensionData> | $uri:UI | $lv2#extensionData | $ui#noUserResize"
    "Object not in range <$lv2#Feature> | $uri:UI | $lv2#optionalFeature | $opts#interface"
    "Subject not in domain <$lv2#Port> | $uri:auto_gain | $lv2#portProperty | $lv2#enumeration"
    "Subject not in domain <$lv2#Port> | $uri:auto_gain | $lv2#portProperty | $lv2#toggled"
    "Subject not in domain <$lv2#Port> | $uri:bypass | $lv2#portProperty | $lv2#enumeration"
    "Subject not in domain <$lv2#Port> | $uri:bypass | $lv2#portProperty | $lv2#toggled"
    "Subject not in domain <$lv2#Port> | $uri:mode | $lv2#portProperty | $lv2#enumeration"
    "Subject not in domain <$lv2#Port> | $uri:oversampling | $lv2#portProperty | $lv2#enumeration"
    "Use of undefined property | _: | $uri:Program | 0"
    "Property <$uri:Program> has no label | _: | $uri:Program | 0"
)

report=$(cat -- "$input")

# One line per finding: "message | subject | predicate | object"; anything else the report holds
# becomes a line starting "?", so the check fails on it.
findings=$(printf '%s\n' "$report" | awk '
    function flush() {
        if (msg == "") return
        if (n == 3) print msg " | " t[1] " | " t[2] " | " t[3]
        else print "? finding with " n " term(s): " msg
        msg = ""; n = 0
    }
    /^error: / { flush(); msg = substr($0, 8); next }
    /^Found [0-9]+ errors? among / { flush(); next }
    /^[ \t]*$/ { next }
    /^[ \t]+[^ \t]/ {
        if (msg == "") { print "? term outside a finding: " $0; next }
        term = $0; sub(/^[ \t]+/, "", term); sub(/[ \t]+$/, "", term)
        if (term ~ /^b[0-9]+$/) term = "_:"
        t[++n] = term
        next
    }
    { flush(); print "? unexpected line: " $0 }
    END { flush() }')

failures=0
parsed=0
while IFS= read -r finding; do
    [ -n "$finding" ] || continue
    if [ "${finding:0:1}" = "?" ]; then
        echo "FAIL: sord_validate report: ${finding:2}" >&2
        failures=$((failures + 1))
        continue
    fi
    parsed=$((parsed + 1))
    known=0
    for a in "${allowed[@]}"; do [ "$finding" = "$a" ] && known=1; done
    if [ "$known" = 0 ]; then
        echo "FAIL: sord_validate: $finding" >&2
        failures=$((failures + 1))
    fi
done <<< "$findings"

summary=$(printf '%s\n' "$report" | grep -E '^Found [0-9]+ errors? among ' || true)
total=$(printf '%s\n' "$summary" | sed -n 's/^Found \([0-9][0-9]*\) errors\{0,1\} among .*/\1/p')
if [ "$(printf '%s\n' "$summary" | grep -c .)" != 1 ] || [ -z "$total" ]; then
    echo "FAIL: sord_validate's report has no single \"Found N errors\" line" >&2
    failures=$((failures + 1))
elif [ "$total" != "$parsed" ]; then
    echo "FAIL: sord_validate counts $total error(s), $parsed read from its report" >&2
    failures=$((failures + 1))
fi

echo "sord_validate: ${summary:-no summary}; $parsed finding(s) read, $failures problem(s)"
[ "$failures" = 0 ]
