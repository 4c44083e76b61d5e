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

# shellcheck source=SCRIPTDIR/sanitizers.sh
source "$(dirname "${BASH_SOURCE[0]}")/sanitizers.sh"

sanitizer_test thread "${1:-$sanitizer_root/build-tsan}" 'editor_[a-z_]+_tests' -L editor -LE "display|tool"
