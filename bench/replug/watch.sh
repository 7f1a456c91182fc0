#!/bin/sh
# pelmora-ctl watch --interval 0.5 against a virtual load whose adapter drops out and comes
# back every two seconds, twenty times over: a row every interval, empty in each gap, and the
# load's own values (by its trace) after each return. Runs the test of it at full length.
#   bench/replug/watch.sh [BUILD_DIR] [REPLUGS]   (build 20)
set -eu
build=${1:-build}
export PELMORA_WATCH_REPLUGS=${2:-20}
exec "$build/tests/ctl/ctl_program_tests" \
    --gtest_filter=LinkReturnTest.WatchRowsGoOnEmptyThroughEachGapAndCarryTheLoadsValuesAfter
