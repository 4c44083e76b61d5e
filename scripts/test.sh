#!/usr/bin/env bash
# Builds everything and runs every test. Fails on any failing test.
#
#   1. the Release build and all its tests (build/)
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   3. the editor's tests under ThreadSanitizer, with the stress test (build-tsan/)
#   4. the saved-chunk reader's fuzz target: the seed corpus, then a short bounded run
#   5. the Windows leg: Vorlek.dll cross-built, its end-to-end tests under Wine (build-windows/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

bash "$root/scripts/test-sanitizers.sh"
bash "$root/scripts/test-thread-sanitizer.sh"
VORLEK_FUZZ_SECONDS="${VORLEK_FUZZ_SECONDS:-20}" bash "$root/scripts/fuzz.sh"

# The Windows leg: Vorlek.dll, cross-built, and the end-to-end tests under Wine.
bash "$root/scripts/test-windows.sh"
