#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# quiet, and without touching apt, when everything is already present.
# Installing needs root: run as root, apt-get is called directly; otherwise
# through sudo.
#
#   scripts/setup.sh            packages for the Linux build and its tests
#   scripts/setup.sh --windows  also the MinGW cross compiler and Wine
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    juce-modules-source fst-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth libx11-dev libxcb1-dev libxtst-dev libxres-dev x11-utils fonts-dejavu-core zlib1g-dev
    clang libclang-rt-14-dev
)

if [[ "${1:-}" == "--windows" ]]; then
    packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
    sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
