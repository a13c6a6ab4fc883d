// A test program of known content for the self-tests of run-gtest-filtered.sh (CMakeLists.txt):
// two tests that pass and one that skips.
#include <gtest/gtest.h>

TEST (GuardSample, Passes) { SUCCEED(); }

TEST (GuardSample, AlsoPasses) { SUCCEED(); }

TEST (GuardSample, Skips) { GTEST_SKIP() << "a skipped test has not run"; }
