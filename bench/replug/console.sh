#!/bin/sh
# The console against a virtual load whose adapter drops out and comes back, many times over:
# each return must turn green within 2 s without a click and leave the descriptors and threads
# as they were after the first. Runs the end-to-end test of it at full length.
#   bench/replug/console.sh [BUILD_DIR] [CYCLES] [ABSENCE_MS]   (build 100 1000-3000)
set -eu
build=${1:-build}
export PELMORA_REPLUG_CYCLES=${2:-100}
export PELMORA_REPLUG_ABSENCE_MS=${3:-1000-3000}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$build/tests/e2e/e2e_console_test" \
    --gtest_filter=Reconnect.EveryReturnIsTakenUpWithoutAClickAndLeavesNothingBehind
