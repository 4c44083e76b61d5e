#!/usr/bin/env bash
# Builds the editor's test programs with ThreadSanitizer (clang) in a build
# folder of their own and runs them there, the stress test included: an
# audio thread sends every editor event at full rate while the editor opens
# and closes. Any race report fails the run.
#
#   scripts/test-thread-sanitizer.sh [BUILD_DIR]     (default: build-tsan)
#
# VORLEK_JOBS sets the parallel build and test jobs (default: all cores).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build-tsan}"
jobs="${VORLEK_JOBS:-$(nproc 2>/dev/null || echo 2)}"

"$root/scripts/setup.sh"

"$root/scripts/configure-sanitizers.sh" "$build_dir" thread

mapfile -t targets < <(cmake --build "$build_dir" --target help | grep -oE '\beditor_[a-z_]+_tests\b' | sort -u)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "test-thread-sanitizer: no editor test programs found" >&2
    exit 1
fi
echo "test-thread-sanitizer: building ${targets[*]}"
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

# Options already in the environment come last and so take precedence.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -L editor -LE "display|tool"
