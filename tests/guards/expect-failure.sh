#!/bin/sh
# usage: expect-failure.sh REGEX COMMAND [ARGS...]
# Runs a check on a deliberately broken input and succeeds only when the check fails for the
# reason given: an exit status other than 0 and 77 (ctest's skip) and output (stdout and stderr)
# matching the extended regular expression REGEX. Shows that a guard still guards.
regex="$1"
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
    echo "expect-failure: '$*' exited with $status on a broken input; it should fail" >&2
    exit 1
fi
if ! printf '%s\n' "$output" | grep -Eq -- "$regex"; then
    echo "expect-failure: '$*' failed (status $status), but without /$regex/ in its output" >&2
    exit 1
fi
echo "expect-failure: failed as it should (status $status)"
