#!/bin/sh
# Runs a program (the GUI tests) on a private virtual X display started here, so that modal
# windows really open. Without Xvfb it falls back to the current display; with neither it exits
# 77, which ctest reports as skipped. A build that did not make the test program (a build of
# selected targets only) also reports the test as skipped. Under CI (CI=true) both are failures:
# CI builds the program and setup installs Xvfb, so either missing means a broken setup.
skip() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL: $1 (CI=true: nothing is skipped)" >&2
        exit 1
    fi
    echo "SKIPPED: $1"
    exit 77
}

if [ ! -x "$1" ]; then
    skip "$1 is not built."
fi

if command -v Xvfb > /dev/null 2>&1; then
    work=$(mktemp -d) || exit 1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2> /dev/null; wait "$xvfb_pid" 2> /dev/null; rm -rf "$work"' EXIT

    tries=0
    while [ ! -s "$work/display" ] && [ "$tries" -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ ! -s "$work/display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi

    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    "$@"
    exit $?
fi

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

skip "the GUI tests need an X display; install Xvfb (Debian package xvfb) to run them headless."
