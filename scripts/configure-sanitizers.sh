#!/usr/bin/env bash
# Configures the sanitizer build folder shared by scripts/test-sanitizers.sh
# and scripts/fuzz.sh: clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# no optimisation (quickest to build; the sanitizers see every access) and
# line tables for the reports.
#
#   scripts/configure-sanitizers.sh BUILD_DIR
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$1"

flags="-O0 -g1 -DNDEBUG"
cmake -S "$root" -B "$build_dir" \
    -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DVORLEK_SANITIZE=ON \
    -DVORLEK_BUILD_TESTS=ON >/dev/null
