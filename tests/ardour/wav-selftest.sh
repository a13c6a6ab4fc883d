#!/usr/bin/env bash
# Runs wav-selftest.lua, the render check's verdicts on broken outputs (a silent render, a copy of
# the input, a channel missing; an automated export late, clicking or dropping out), in Ardour's
# Lua interpreter as check-ardour.sh does. Exit status 77 (ctest's skip) without Ardour, except
# under CI (CI=true), where that fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ardour_lua="$(command -v ardour7-lua || true)"
if [ -z "$ardour_lua" ]; then
    if [ "${CI:-}" = true ]; then
        echo "wav-selftest: FAIL: ardour7-lua (Debian package ardour) is needed (scripts/setup.sh)" >&2
        exit 1
    fi
    echo "wav-selftest: SKIPPED: ardour7-lua (Debian package ardour) is not installed"
    exit 77
fi
script=$(mktemp --suffix=.lua)
trap 'rm -f "$script"' EXIT
cat "$here/wav.lua" "$here/motion.lua" "$here/wav-selftest.lua" > "$script"
status=0
output=$("$ardour_lua" "$script" 2>&1) || status=$?
sed -n 's/^result //p' <<< "$output"
if [ "$status" -ne 0 ] || ! grep -q '^result wav self-test: every verdict as expected' <<< "$output"; then
    grep -v '^\(ACE\|AVL\|result \)' <<< "$output" | tail -n 20 >&2
    echo "wav-selftest: FAIL (status $status)" >&2
    exit 1
fi
