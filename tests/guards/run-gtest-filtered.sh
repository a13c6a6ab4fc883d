#!/usr/bin/env bash
# usage: run-gtest-filtered.sh PROGRAM FILTER [ARGS...]
# Runs a Google Test program on a --gtest_filter and fails unless it ran what the filter names:
# each of the filter's patterns (POSITIVE[:POSITIVE...][-NEGATIVE...]) must match at least one
# test, and every test the whole filter matches must have run and passed (none skipped). A filter
# matching nothing otherwise runs zero tests and exits 0, e.g. after a test suite is renamed.
# ARGS go to the test run (not to the listing).
set -euo pipefail
program="${1:?usage: run-gtest-filtered.sh PROGRAM FILTER [ARGS...]}"
filter="${2:?usage: run-gtest-filtered.sh PROGRAM FILTER [ARGS...]}"
shift 2

count_tests() { # filter -> the number of tests it matches (listed tests are indented)
    local listing
    listing=$("$program" --gtest_list_tests --gtest_filter="$1") ||
        { echo "run-gtest-filtered: $program cannot list its tests" >&2; return 1; }
    grep -c '^  [^ ]' <<< "$listing" || true
}

positive="${filter%%-*}"
negative=""
[ "$positive" = "$filter" ] || negative="-${filter#*-}"
[ -n "$positive" ] || positive="*"
IFS=':' read -r -a patterns <<< "$positive"
for pattern in "${patterns[@]}"; do
    matched=$(count_tests "$pattern$negative")
    if [ "$matched" -eq 0 ]; then
        echo "run-gtest-filtered: '$pattern' (of --gtest_filter='$filter') matches no test in $program" >&2
        exit 1
    fi
done
expected=$(count_tests "$filter")

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$program" --gtest_filter="$filter" "$@" 2>&1 | tee "$log" || status=$?
[ "$status" -eq 0 ] || exit "$status"
passed=$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)
if [ "${passed:-0}" -ne "$expected" ]; then
    echo "run-gtest-filtered: --gtest_filter='$filter' matches $expected test(s), ${passed:-0} ran and passed" >&2
    exit 1
fi
echo "run-gtest-filtered: all $expected test(s) of --gtest_filter='$filter' ran and passed"
