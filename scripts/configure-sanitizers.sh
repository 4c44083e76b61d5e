#!/usr/bin/env bash
# Configures a sanitizer build folder: the one shared by scripts/test-sanitizers.sh
# and scripts/fuzz.sh (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# no optimisation (quickest to build; the sanitizers see every access) and
# line tables for the reports), or the thread sanitizer stage's.
#
#   scripts/configure-sanitizers.sh BUILD_DIR [address|thread]
#
# address (the default): AddressSanitizer and UndefinedBehaviorSanitizer, as
# above. thread: ThreadSanitizer instead, with light optimisation (-O1), which
# it is meant to run with.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$1"
kind="${2:-address}"

case "$kind" in
    address) flags="-O0 -g1 -DNDEBUG"; options=(-DVORLEK_SANITIZE=ON -DVORLEK_SANITIZE_THREAD=OFF) ;;
    thread) flags="-O1 -g1 -DNDEBUG"; options=(-DVORLEK_SANITIZE=OFF -DVORLEK_SANITIZE_THREAD=ON) ;;
    *) echo "configure-sanitizers: address or thread, not $kind" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build_dir" \
    -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    "${options[@]}" \
    -DVORLEK_BUILD_TESTS=ON >/dev/null
