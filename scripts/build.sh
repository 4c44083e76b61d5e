#!/usr/bin/env bash
# Builds the plug-in, installs it where Linux hosts look for VST 2 plug-ins
# and prints what it reports to a host.
#
#   scripts/build.sh [INSTALL_DIR]     (default: ~/.vst)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install_dir="${1:-$HOME/.vst}"
build_dir="$root/build"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j "$jobs" --target Vorlek_VST vorlek-host

plugin="$build_dir/Vorlek_artefacts/Release/VST/Vorlek.so"
mkdir -p "$install_dir"
cp "$plugin" "$install_dir/Vorlek.so"
echo
echo "Installed: $install_dir/Vorlek.so"
"$build_dir/tools/vorlek-host_artefacts/Release/vorlek-host" info "$install_dir/Vorlek.so"

# Hear it at once: the built-in performance, rendered through the installed plug-in.
out_dir="$root/out"
mkdir -p "$out_dir"
echo
host="$build_dir/tools/vorlek-host_artefacts/Release/vorlek-host"
"$host" render "$install_dir/Vorlek.so" --out "$out_dir/vorlek-demo.wav" --midi-out -
"$host" render "$install_dir/Vorlek.so" --midi-output --out - --midi-out "$out_dir/vorlek-demo-drums.mid" 2>/dev/null
