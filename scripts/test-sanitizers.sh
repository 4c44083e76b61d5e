#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) in a build folder of their own and runs every test there. Any
# sanitizer report fails the run.
#
#   scripts/test-sanitizers.sh [BUILD_DIR]     (default: build-asan)
#
# Only the *_tests programs and the chunk fuzzer are built (with what they
# load, such as the plug-in itself); benchmarks and tools are left out, and
# tests labelled "benchmark" or "tool" are not run. Allocation-counting tests skip
# themselves under AddressSanitizer, which owns the allocator.
#
# VORLEK_JOBS sets the parallel build and test jobs (default: all cores).
set -euo pipefail

# shellcheck source=SCRIPTDIR/sanitizers.sh
source "$(dirname "${BASH_SOURCE[0]}")/sanitizers.sh"

sanitizer_test address "${1:-$sanitizer_root/build-asan}" '[A-Za-z0-9_]+_(tests|fuzzer)' -LE "benchmark|tool"
