# shellcheck shell=bash
# What the sanitizer stages share (scripts/test-sanitizers.sh,
# scripts/test-thread-sanitizer.sh and scripts/fuzz.sh source this file):
#
#   sanitizer_build KIND BUILD_DIR PATTERN
#       installs the packages (scripts/setup.sh), configures BUILD_DIR for
#       KIND, address or thread (scripts/configure-sanitizers.sh), and builds
#       the targets whose whole names match PATTERN, an extended regular
#       expression. Fails when no target matches.
#   sanitizer_options KIND
#       exports the sanitizers' run-time options: any report ends the program
#       with an error. Options already in the environment come last and so
#       take precedence.
#   sanitizer_test KIND BUILD_DIR PATTERN [CTEST_OPTIONS...]
#       both, then runs the tests of BUILD_DIR that the CTest options select
#       (such as -L and -LE), with the output of any that fails.
#
# VORLEK_JOBS sets the parallel build and test jobs (default: all cores).
# Messages begin with the name of the script that sourced this file.

sanitizer_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitizer_jobs="${VORLEK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
sanitizer_stage="$(basename "$0" .sh)"

sanitizer_build()
{
    local kind="$1" build_dir="$2" pattern="$3"
    "$sanitizer_root/scripts/setup.sh"
    "$sanitizer_root/scripts/configure-sanitizers.sh" "$build_dir" "$kind"

    local targets
    mapfile -t targets < <(cmake --build "$build_dir" --target help | grep -oE "\\b($pattern)\\b" | sort -u)
    if [[ ${#targets[@]} -eq 0 ]]; then
        echo "$sanitizer_stage: no target matches $pattern" >&2
        exit 1
    fi
    echo "$sanitizer_stage: building ${targets[*]}"
    cmake --build "$build_dir" -j "$sanitizer_jobs" --target "${targets[@]}"
}

sanitizer_options()
{
    case "$1" in
        address)
            export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
            export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
            ;;
        thread)
            export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
            ;;
        *)
            echo "$sanitizer_stage: address or thread, not $1" >&2
            exit 2
            ;;
    esac
}

sanitizer_test()
{
    local kind="$1" build_dir="$2" pattern="$3"
    shift 3
    sanitizer_build "$kind" "$build_dir" "$pattern"
    sanitizer_options "$kind"
    ctest --test-dir "$build_dir" --output-on-failure -j "$sanitizer_jobs" "$@"
}
