#!/usr/bin/env bash
# Builds the static 64-bit Windows libraries that the cross build links and
# Debian does not ship for MinGW: libpng and libjpeg-turbo, from Debian's own
# source packages, and (with --tests) GoogleTest from Debian's copy in
# /usr/src/googletest. zlib comes from libz-mingw-w64-dev.
#
#   scripts/build-windows-deps.sh [--tests] [PREFIX]
#
# PREFIX defaults to build-windows/deps/prefix (or $VORLEK_WINDOWS_BUILD_DIR/deps/prefix).
# Everything is cached under the prefix's parent folder: a library whose stamp
# matches its source version and this script is not built again, so a second
# run only compares stamps.
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

with_tests=0
prefix=""
for arg in "$@"; do
    case "$arg" in
        --tests) with_tests=1 ;;
        -*) echo "build-windows-deps: unknown option $arg" >&2; exit 2 ;;
        *) prefix="$arg" ;;
    esac
done

build_root="${VORLEK_WINDOWS_BUILD_DIR:-$root/build-windows}"
prefix="${prefix:-$build_root/deps/prefix}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
deps_dir="$(dirname "$prefix")"
src_dir="$deps_dir/src"
work_dir="$deps_dir/build"
jobs="${VORLEK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
(( jobs > 4 )) && jobs=4

toolchain="$root/cmake/toolchain-mingw64.cmake"
triple=x86_64-w64-mingw32

# The Debian source versions we build. Should the archive no longer serve a
# pinned version, another Debian revision of the same upstream version that
# it serves is taken instead.
png_source=libpng1.6
png_version=1.6.39-2+deb12u5
jpeg_source=libjpeg-turbo
jpeg_version=1:2.1.5-2

# The stamps also carry a checksum of this script and the toolchain file, so
# that changing how a library is built rebuilds it.
recipe="$(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-16)"

stamp_ok()
{
    local name="$1"
    [[ -f "$prefix/.stamp-$name" ]] && grep -q "recipe=$recipe" "$prefix/.stamp-$name"
}

write_stamp()
{
    printf 'version=%s\nrecipe=%s\n' "$2" "$recipe" >"$prefix/.stamp-$1"
}

log()
{
    echo "build-windows-deps: $*"
}

# --- Debian source packages --------------------------------------------------

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

sources_ready=0

# apt-get source needs deb-src entries. Add ones that mirror the machine's
# Debian archive entries (same URIs, suites, components and keys), once.
ensure_deb_src()
{
    (( sources_ready )) && return 0
    sources_ready=1

    local listed
    listed="$(apt-cache showsrc "$png_source" 2>/dev/null || true)"
    if grep -q '^Version:' <<<"$listed"; then
        return 0
    fi

    local list=/etc/apt/sources.list.d/vorlek-deb-src.sources
    local tmp
    tmp="$(mktemp)"

    # deb822 files: copy every enabled "deb" stanza of a Debian archive as "deb-src".
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" && "$f" != "$list" ]] || continue
        awk '
            function flush() {
                if (stanza != "" && isdeb && isdebian && enabled) {
                    print stanza
                }
                stanza = ""; isdeb = 0; isdebian = 0; enabled = 1
            }
            BEGIN { stanza = ""; isdeb = 0; isdebian = 0; enabled = 1 }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^Types:/ {
                if ($0 ~ /(^|[ \t])deb([ \t]|$)/) isdeb = 1
                stanza = stanza "Types: deb-src\n"; next
            }
            /^URIs:/ { if (tolower($0) ~ /debian/) isdebian = 1 }
            /^Enabled:/ { if (tolower($2) == "no") enabled = 0 }
            { stanza = stanza $0 "\n" }
            END { flush() }
        ' "$f" >>"$tmp"
    done

    # One-line files.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] || continue
        awk '$1 == "deb" && tolower($0) ~ /debian/ {
                 sub(/^deb/, "");
                 line = $0
                 # One-line entries become one deb822 stanza each.
                 opts = ""
                 if (match(line, /\[[^]]*\]/)) {
                     opts = substr(line, RSTART + 1, RLENGTH - 2)
                     line = substr(line, 1, RSTART - 1) substr(line, RSTART + RLENGTH)
                 }
                 n = split(line, w, /[ \t]+/)
                 k = 0
                 for (i = 1; i <= n; i++) if (w[i] != "") v[++k] = w[i]
                 if (k < 3) next
                 printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", v[1], v[2]
                 for (i = 3; i <= k; i++) printf " %s", v[i]
                 printf "\n"
                 m = split(opts, o, /[ \t]+/)
                 for (i = 1; i <= m; i++) if (o[i] ~ /^signed-by=/) printf "Signed-By: %s\n", substr(o[i], 11)
                 printf "\n"
             }' "$f" >>"$tmp"
    done

    if ! grep -q '^Types: deb-src' "$tmp"; then
        rm -f "$tmp"
        echo "build-windows-deps: no Debian archive entry found in the apt sources to mirror as deb-src" >&2
        exit 1
    fi

    log "adding deb-src entries ($list)"
    $sudo install -m 0644 "$tmp" "$list"
    rm -f "$tmp"
    $sudo apt-get update -qq
}

# Prints the Debian versions of source package $1 to try, in order: the
# pinned version $2 first, then every other version with the same upstream
# version that the archive's index lists, newest first. (An index may list a
# version whose files are not (yet) on the mirror.)
candidate_versions()
{
    local name="$1" pinned="$2"
    local upstream="${pinned#*:}"
    upstream="${upstream%-*}"
    echo "$pinned"
    apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u \
        | while read -r v; do
              local plain="${v#*:}"
              if [[ "${plain%-*}" == "$upstream" && "$v" != "$pinned" ]]; then
                  echo "$v"
              fi
          done \
        | sort -r -V
}

# Downloads and unpacks (patches applied) Debian's source package $1, trying
# the candidate versions for pin $2 in turn; prints "VERSION FOLDER".
unpack_source()
{
    local name="$1" pinned="$2" version
    local apt_opts=(-qq --download-only)
    [[ $(id -u) -eq 0 ]] && apt_opts+=(-o APT::Sandbox::User=root)

    for version in $(candidate_versions "$name" "$pinned"); do
        local dir="$src_dir/$name-${version#*:}"
        if [[ -f "$dir/.unpacked" ]]; then
            echo "$version $dir"
            return 0
        fi
        local download="$src_dir/$name-download"
        rm -rf "$dir" "$download"
        mkdir -p "$download"
        if (cd "$download" && apt-get source "${apt_opts[@]}" "$name=$version") >"$download.log" 2>&1; then
            dpkg-source --no-check -x "$download"/*.dsc "$dir" >/dev/null
            rm -rf "$download" "$download.log"
            touch "$dir/.unpacked"
            echo "$version $dir"
            return 0
        fi
        echo "build-windows-deps: $name $version could not be downloaded, trying another version" >&2
    done
    echo "build-windows-deps: no version of $name ${pinned} could be downloaded:" >&2
    cat "$src_dir/$name-download.log" >&2
    exit 1
}

cmake_cross()
{
    local src="$1" bld="$2"
    shift 2
    rm -rf "$bld"
    cmake -S "$src" -B "$bld" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib \
        -DVORLEK_WINDOWS_DEPS_DIR="$prefix" \
        "$@" >"$bld.configure.log" 2>&1 \
        || { cat "$bld.configure.log" >&2; exit 1; }
    cmake --build "$bld" -j "$jobs" >"$bld.build.log" 2>&1 \
        || { tail -50 "$bld.build.log" >&2; exit 1; }
    cmake --install "$bld" >"$bld.install.log" 2>&1 \
        || { cat "$bld.install.log" >&2; exit 1; }
}

mkdir -p "$src_dir" "$work_dir"

# --- libpng ------------------------------------------------------------------

if ! stamp_ok png; then
    ensure_deb_src
    read -r version src < <(unpack_source "$png_source" "$png_version")
    [[ -n "${src:-}" ]] || exit 1
    log "libpng from $png_source $version"
    cmake_cross "$src" "$work_dir/libpng" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
        -DAWK=
    [[ -f "$prefix/lib/libpng16.a" ]] || { echo "build-windows-deps: libpng16.a was not installed" >&2; exit 1; }
    write_stamp png "$version"
fi

# --- libjpeg-turbo -----------------------------------------------------------

if ! stamp_ok jpeg; then
    ensure_deb_src
    read -r version src < <(unpack_source "$jpeg_source" "$jpeg_version")
    [[ -n "${src:-}" ]] || exit 1
    log "libjpeg from $jpeg_source $version"
    cmake_cross "$src" "$work_dir/libjpeg-turbo" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON \
        -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_BINDIR="$work_dir/libjpeg-turbo-bin" \
        -DCMAKE_INSTALL_DOCDIR="$work_dir/libjpeg-turbo-doc" \
        -DCMAKE_INSTALL_MANDIR="$work_dir/libjpeg-turbo-doc"

    # JUCE defines JPEG_INTERNALS before it includes jpeglib.h, which then
    # includes jpegint.h: install it beside the public headers.
    install -m 0644 "$src/jpegint.h" "$prefix/include/jpegint.h"

    # JUCE includes jpeglib.h inside a namespace after <windows.h>. There,
    # rpcndr.h has already defined ::boolean, and a jconfig.h that skips its
    # own typedef when it sees __RPCNDR_H__ would leave jmorecfg.h to declare
    # `boolean` as int inside the namespace: a different type from the
    # unsigned char the library was built with. Declare it unconditionally.
    jconfig="$prefix/include/jconfig.h"
    if grep -q '__RPCNDR_H__' "$jconfig"; then
        sed -i -e '/#ifndef __RPCNDR_H__/,/#endif/{/#ifndef __RPCNDR_H__/d;/#endif/d}' "$jconfig"
    fi
    grep -q 'typedef unsigned char boolean;' "$jconfig" \
        || { echo "build-windows-deps: unexpected jconfig.h, no boolean typedef:" >&2; cat "$jconfig" >&2; exit 1; }
    [[ -f "$prefix/lib/libjpeg.a" ]] || { echo "build-windows-deps: libjpeg.a was not installed" >&2; exit 1; }
    write_stamp jpeg "$version"
fi

# --- GoogleTest --------------------------------------------------------------

if (( with_tests )) && ! stamp_ok gtest; then
    gtest_src=/usr/src/googletest
    [[ -f "$gtest_src/CMakeLists.txt" ]] || { echo "build-windows-deps: $gtest_src missing (libgtest-dev)" >&2; exit 1; }
    version="$(dpkg-query -W -f='${Version}' libgtest-dev)"
    log "GoogleTest from libgtest-dev $version"
    cmake_cross "$gtest_src" "$work_dir/googletest" \
        -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    write_stamp gtest "$version"
fi

exit 0
