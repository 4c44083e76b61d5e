#!/usr/bin/env bash
# The Windows leg of the tests: cross-builds the plug-in DLLs and the
# end-to-end test programs for 64-bit Windows, and runs the tests under Wine
# (in a Wine prefix of the build folder, on a virtual display when there is
# no display). Fails on any failing test.
#
#   scripts/test-windows.sh
#
# Build folder: build-windows (or VORLEK_WINDOWS_BUILD_DIR). Test folders run
# on Windows: VORLEK_WINDOWS_TEST_DIRS (default "tests/plugin"), every test
# that CTest knows in them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Without a display, the whole run goes onto a virtual one: the Wine session
# that the build starts (test discovery) is the one the tests' windows use.
if [[ -z "${DISPLAY:-}" ]]; then
    "$root/scripts/setup.sh" --windows
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "${BASH_SOURCE[0]}" "$@"
fi

build_dir="${VORLEK_WINDOWS_BUILD_DIR:-$root/build-windows}"
export VORLEK_WINDOWS_BUILD_DIR="$build_dir"
jobs="${VORLEK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
(( jobs > 4 )) && jobs=4
export VORLEK_JOBS="$jobs"
read -r -a test_dirs <<<"${VORLEK_WINDOWS_TEST_DIRS:-tests/plugin}"

"$root/scripts/setup.sh" --windows
"$root/scripts/build-windows-deps.sh" --tests

cmake -S "$root" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DVORLEK_WINDOWS_DEPS_DIR="$build_dir/deps/prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DVORLEK_BUILD_TESTS=ON >/dev/null

wine_run="$build_dir/wine-run.sh"
[[ -x "$wine_run" ]] || { echo "test-windows: $wine_run missing (is Wine installed?)" >&2; exit 1; }
prefix="$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$wine_run")"
wine_log="$build_dir/wine-session.log"

# One Wine session (server and service processes) for the whole run, started
# here with its output in a log: the service processes that the first Windows
# program of a session starts would otherwise keep that program's output pipe
# open, and CMake's test discovery and CTest wait for it to close. A new
# prefix is made meanwhile, while the plug-in compiles.
stop_wine()
{
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
}
trap stop_wine EXIT

start_wine()
{
    # A server that an earlier run of this build folder left behind goes first.
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    if [[ ! -f "$prefix/system.reg" ]]; then
        "$wine_run" wineboot --init
        WINEPREFIX="$prefix" wineserver -w
    fi
    WINEPREFIX="$prefix" wineserver -p
    "$wine_run" wineboot
    # The editor tests' windows need no window manager, and the virtual
    # display has none: Wine is told not to wait for one (it waits two
    # seconds for a window manager whenever a window it manages goes).
    "$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
}
start_wine >"$wine_log" 2>&1 &
wine_pid=$!

cmake --build "$build_dir" -j "$jobs" --target Vorlek_VST

wait "$wine_pid" || { cat "$wine_log" >&2; echo "test-windows: Wine did not start" >&2; exit 1; }

for dir in "${test_dirs[@]}"; do
    make -C "$build_dir/$dir" -j "$jobs" --no-print-directory all
done

status=0
for dir in "${test_dirs[@]}"; do
    ctest --test-dir "$build_dir/$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 300 || status=1
done
exit "$status"
