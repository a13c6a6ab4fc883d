#!/usr/bin/env bash
# Sets up the machine (if needed), then
#   1. builds everything in Release and runs the whole test suite; builds the Debian package
#      (scripts/package.sh, lintian included), unpacks it and loads both plug-ins from there;
#   2. builds the unit tests, the host-level tests and the fuzz targets in Debug with
#      AddressSanitizer + UndefinedBehaviorSanitizer (clang, with libFuzzer coverage), runs the
#      tests, then runs each fuzz target for a bounded time from its committed seed corpus;
#   3. builds the unit and host-level tests in Debug with ThreadSanitizer (clang) and runs them.
# Any sanitizer report, fuzzer crash or failing test fails the script. Timings are printed.
#
# Environment:
#   QRV_BUILD_DIR       Release build folder (default: build)
#   QRV_ASAN_BUILD_DIR  ASan+UBSan build folder (default: build-asan)
#   QRV_TSAN_BUILD_DIR  TSan build folder (default: build-tsan)
#   QRV_JOBS            parallel jobs (default: number of cores)
#   QRV_SANITIZERS      1 (default) runs stages 2 and 3; 0 runs the Release stage only
#   QRV_PACKAGE         1 (default) builds and checks the Debian package in stage 1; 0 skips it
#   QRV_FUZZ_SECONDS    seconds per fuzz target (default 45; 0 skips fuzzing)
#   CI                  true (set by .ci/run): a missing tool, display or host fails the check
#                       that needs it instead of skipping it
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

"$here/scripts/setup.sh"

build_dir="${QRV_BUILD_DIR:-$here/build}"
asan_dir="${QRV_ASAN_BUILD_DIR:-$here/build-asan}"
tsan_dir="${QRV_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${QRV_JOBS:-$(nproc)}"
run_sanitizers="${QRV_SANITIZERS:-1}"
fuzz_seconds="${QRV_FUZZ_SECONDS:-45}"
suppressions="$here/tests/sanitizers"

timings=()
stage_start=$SECONDS
stage_done() {
    local seconds=$((SECONDS - stage_start))
    timings+=("$(printf '%-44s %3dm%02ds' "$1" $((seconds / 60)) $((seconds % 60)))")
    stage_start=$SECONDS
}
print_timings() {
    echo "== Timings"
    for t in "${timings[@]}"; do echo "  $t"; done
    printf '  %-44s %3dm%02ds\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
trap print_timings EXIT

# The host-level tests put the plug-in's editor on screen when there is a display; give them a
# virtual one when there is none. Without either they still run, but never show the editor:
# a failure under CI, where setup installs xvfb-run, a note for a developer.
with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    elif command -v xvfb-run > /dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
    elif [ "${CI:-}" = true ]; then
        echo "FAIL: no X display and no xvfb-run (Debian package xvfb, scripts/setup.sh): the editor tests would not show the editor" >&2
        return 1
    else
        echo "note: no X display and no xvfb-run: the host-level tests run without showing the editor" >&2
        "$@"
    fi
}

echo "== Release build ($build_dir)"
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$jobs"
stage_done "Release build"

echo "== Tests"
with_display ctest --test-dir "$build_dir" --no-tests=error --output-on-failure -j "$jobs" --timeout 600
stage_done "Release tests"

if [ "${QRV_PACKAGE:-1}" != "0" ]; then
    echo "== Debian package"
    QRV_SKIP_SETUP=1 QRV_BUILD_DIR="$build_dir" QRV_PACKAGE_DIR="$build_dir/package" "$here/scripts/package.sh"
    debs=("$build_dir"/package/qrv-hmx07_*.deb)
    with_display "$here/tests/package/check-package.sh" "$build_dir" "${debs[0]}"
    stage_done "Debian package (build, lintian, checks)"
fi

if [ "$run_sanitizers" = "0" ]; then
    exit 0
fi

# Sanitizer runtime settings: stop at the first report and fail; suppressions only name
# third-party code (each is explained in its file).
# intercept_tls_get_addr=0: the tests load and unload plug-in modules, and the dynamic TLS that
# ASan records for an unloaded module is left dangling; LeakSanitizer's exit-time tracer reads it
# and crashes (signal 11 after passed tests). Static and thread stacks are still scanned.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:intercept_tls_get_addr=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
# TSan's lock-order checker is off: JUCE 8.0.6 leaves a recursive mutex held each time a
# MessageManagerLock is taken on the message thread itself (see tsan.supp), and the checker
# aborts once a thread holds 64 locks. Data races are still reported.
export TSAN_OPTIONS="halt_on_error=1:detect_deadlocks=0:history_size=4:suppressions=$suppressions/tsan.supp"

# The LV2 host-level tests and bundle checks run in the Release stage only (QRV_LV2_HOSTING=OFF
# here): the processor under them is the one the VST3 runs exercise with the sanitizers, and
# building the LV2 wrapper and JUCE's LV2 hosting instrumented would add to CI's time.
sanitizer_configure() { # dir, sanitizers, extra cmake args...
    local dir="$1" sanitizers="$2"
    shift 2
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQRV_SANITIZE="$sanitizers" -DQRV_BUILD_TOOLS=OFF -DQRV_LV2_HOSTING=OFF "$@"
}

echo "== ASan+UBSan build ($asan_dir)"
sanitizer_configure "$asan_dir" "address;undefined" -DQRV_BUILD_FUZZERS=ON
cmake --build "$asan_dir" -j "$jobs" --target qrv_tests qrv_host_tests qrv_gui_tests qrv_fuzzers
stage_done "ASan+UBSan build (tests + fuzz targets)"

echo "== ASan+UBSan tests"
with_display ctest --test-dir "$asan_dir" --no-tests=error --output-on-failure -j "$jobs" --timeout 1200
stage_done "ASan+UBSan tests"

if [ "$fuzz_seconds" -gt 0 ]; then
    echo "== Fuzzing, ${fuzz_seconds} s per target"
    for target in fuzz_state fuzz_preset_file fuzz_parameter_text; do
        work="$asan_dir/fuzz-corpus/$target"
        artifacts="$asan_dir/fuzz-artifacts"
        mkdir -p "$work" "$artifacts"
        log="$asan_dir/fuzz-$target.log"
        # New inputs go into the build folder's working corpus; the committed seeds are read only.
        if ! "$asan_dir/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
                -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
                "$work" "$here/fuzz/corpus/$target" > "$log" 2>&1; then
            tail -n 60 "$log"
            echo "fuzz target $target failed; the input is in $artifacts" >&2
            exit 1
        fi
        executions=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
        echo "  $target: ${executions:-?} executions, no crash (log: $log)"
    done
    stage_done "Fuzzing (3 targets x ${fuzz_seconds} s)"
fi

echo "== TSan build ($tsan_dir)"
sanitizer_configure "$tsan_dir" "thread"
cmake --build "$tsan_dir" -j "$jobs" --target qrv_tests qrv_host_tests qrv_gui_tests
stage_done "TSan build"

echo "== TSan tests"
with_display ctest --test-dir "$tsan_dir" --no-tests=error --output-on-failure -j "$jobs" --timeout 1200
stage_done "TSan tests"
