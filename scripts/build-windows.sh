#!/usr/bin/env bash
# Builds Vorlek.dll, the 64-bit Windows VST 2 plug-in, on this Debian machine
# with the MinGW-w64 cross compiler; installs the packages and builds the
# libraries it needs first.
#
#   scripts/build-windows.sh [OUTPUT_DIR]
#
# The DLL is left in build-windows/Vorlek_artefacts/Release/VST/ (the build
# folder can be changed with VORLEK_WINDOWS_BUILD_DIR) and, when OUTPUT_DIR is
# given, copied there.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VORLEK_WINDOWS_BUILD_DIR:-$root/build-windows}"
export VORLEK_WINDOWS_BUILD_DIR="$build_dir"
jobs="${VORLEK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
(( jobs > 4 )) && jobs=4
export VORLEK_JOBS="$jobs"

"$root/scripts/setup.sh" --windows
"$root/scripts/build-windows-deps.sh"

# The tests' option is left as a previous run set it (scripts/test-windows.sh
# turns it on in the same folder); a first configuration builds no tests.
options=()
if ! grep -q '^VORLEK_BUILD_TESTS:' "$build_dir/CMakeCache.txt" 2>/dev/null; then
    options+=(-DVORLEK_BUILD_TESTS=OFF)
fi

cmake -S "$root" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DVORLEK_WINDOWS_DEPS_DIR="$build_dir/deps/prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target Vorlek_VST

dll="$build_dir/Vorlek_artefacts/Release/VST/Vorlek.dll"
[[ -f "$dll" ]] || { echo "build-windows: $dll was not built" >&2; exit 1; }

if [[ $# -ge 1 ]]; then
    mkdir -p "$1"
    cp "$dll" "$1/Vorlek.dll"
    dll="$(cd "$1" && pwd)/Vorlek.dll"
fi

objdump="x86_64-w64-mingw32-objdump"
echo
echo "Built: $dll ($(stat -c %s "$dll") bytes)"
echo "Exports: $("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/{/Table/!p}' | sed -n 's/.*\] //p' | tr '\n' ' ')"
echo "Imports: $("$objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
