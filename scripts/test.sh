#!/usr/bin/env bash
# Builds everything and runs every test. Fails on any failing test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

# The Windows leg: Vorlek.dll, cross-built, and the end-to-end tests under Wine.
bash "$root/scripts/test-windows.sh"
