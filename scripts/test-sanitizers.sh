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

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build-asan}"
jobs="${VORLEK_JOBS:-$(nproc 2>/dev/null || echo 2)}"

"$root/scripts/setup.sh"
"$root/scripts/configure-sanitizers.sh" "$build_dir"

mapfile -t targets < <(cmake --build "$build_dir" --target help | grep -oE '\b[A-Za-z0-9_]+_(tests|fuzzer)\b' | sort -u)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "test-sanitizers: no test programs found" >&2
    exit 1
fi
echo "test-sanitizers: building ${targets[*]}"
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

# Options already in the environment come last and so take precedence.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -LE "benchmark|tool"
