#!/usr/bin/env bash
# Fuzzes the saved-chunk reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer: replays the seed corpus (tests/fuzz/corpus), then
# fuzzes for a bounded time. Fails on any crash, sanitizer report or failed
# check; the input that caused it is left in BUILD_DIR/fuzz/artifacts.
#
#   scripts/fuzz.sh [BUILD_DIR]     (default: build-asan, shared with
#                                    scripts/test-sanitizers.sh)
#
# VORLEK_FUZZ_SECONDS  fuzzing time after the replay (default 30)
# VORLEK_FUZZ_SEED     libFuzzer's seed (default: chosen and printed by libFuzzer)
# VORLEK_JOBS          parallel build jobs (default: all cores)
#
# Reproduce a failure:  BUILD_DIR/tests/fuzz/state_fuzzer ARTIFACT_FILE
set -euo pipefail

# shellcheck source=SCRIPTDIR/sanitizers.sh
source "$(dirname "${BASH_SOURCE[0]}")/sanitizers.sh"
root="$sanitizer_root"
build_dir="${1:-$root/build-asan}"
seconds="${VORLEK_FUZZ_SECONDS:-30}"

sanitizer_build address "$build_dir" state_fuzzer
sanitizer_options address

fuzzer="$build_dir/tests/fuzz/state_fuzzer"
seeds="$root/tests/fuzz/corpus"
work="$build_dir/fuzz"
mkdir -p "$work/corpus" "$work/artifacts"

echo "fuzz: replaying the seed corpus"
"$fuzzer" -artifact_prefix="$work/artifacts/" "$seeds"/*

echo "fuzz: fuzzing for ${seconds} s"
seed_option=()
if [[ -n "${VORLEK_FUZZ_SEED:-}" ]]; then
    seed_option=(-seed="$VORLEK_FUZZ_SEED")
fi
"$fuzzer" "${seed_option[@]}" \
    -max_total_time="$seconds" \
    -max_len=512 \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -dict="$root/tests/fuzz/chunk.dict" \
    -artifact_prefix="$work/artifacts/" \
    -use_value_profile=1 \
    -print_final_stats=1 \
    "$work/corpus" "$seeds"
