#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS on a
# fresh copy of its seeds, build-fuzz/corpus/TARGET/, which holds the grown
# corpus afterwards, with the tokens of fuzz/TARGET.dict where there are
# some. Each target runs in a scratch directory of its own (and makes one
# more inside it for its checks' files): nothing it does reaches the
# repository's top, where ./run.sh keeps the user's tapes. Prints each
# target's executions and coverage; exits 1 when a target crashed, failed a
# check, ran out of time on an input, leaked or changed the directory it
# was started in, naming the input it kept (build-fuzz/artifacts/TARGET/).
#
# Usage: tools/run_fuzzers.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "usage: tools/run_fuzzers.sh SECONDS [TARGET...]" >&2; exit 2; }
shift
targets=("$@")
((${#targets[@]} > 0)) || targets=(word_reader machine break_field assembler run_loop dap_reader)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DH112_FUZZ=ON -DH112_WITH_QT=OFF \
    -DH112_WITH_BENCH=OFF >/dev/null
cmake --build build-fuzz --target h112_fuzzers

# The targets' scratch files (the word reader's file, the machine's working
# directory) go to memory where there is some: every save syncs its file.
scratch_base=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && scratch_base=/dev/shm
scratch=$(mktemp -d "$scratch_base/h112-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
    corpus=$root/build-fuzz/corpus/$target
    artifacts=$root/build-fuzz/artifacts/$target
    log=$root/build-fuzz/fuzz-$target.log
    # The directory the target starts in, with a tape of the user's in it.
    start=$scratch/$target/start
    rm -rf "$corpus"
    mkdir -p "$corpus" "$artifacts" "$scratch/$target/tmp" "$start"
    echo " 1 2 3 " >"$start/cassette.112"
    cp fuzz/corpus/"$target"/* "$corpus"/
    # The program library's sources and its routines (which assemble alone:
    # the sources' INCLUDE finds no file there) seed the assembler as they stand.
    [[ $target == assembler ]] && cp programs/src/*.asm programs/lib/*.inc "$corpus"/
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
    [[ -f fuzz/$target.dict ]] && options+=(-dict="$root/fuzz/$target.dict")
    status=0
    (cd "$start" && TMPDIR=$scratch/$target/tmp UBSAN_OPTIONS=print_stacktrace=1 \
        "$root/build-fuzz/fuzz/fuzz_$target" "${options[@]}" "$corpus") >"$log" 2>&1 || status=$?
    if [[ "$(ls -A "$start")" != cassette.112 || "$(cat "$start/cassette.112")" != " 1 2 3 " ]]; then
        echo "--- $target changed the directory it was started in:" >>"$log"
        ls -lA "$start" >>"$log"
        ((status != 0)) || status=3
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 edges, \2 features, \3 inputs/')
    echo "$target: ${runs:-?} executions in ${seconds} s; ${coverage:-no coverage line}"
    if ((status != 0)); then
        failed+=("$target")
        echo "--- $target failed (status $status); the end of $log:"
        tail -n 40 "$log"
        grep -h 'Test unit written to' "$log" | sed 's/^/--- /' || true
    fi
done

if ((${#failed[@]} > 0)); then
    echo "run_fuzzers: ${failed[*]} failed; replay an input with build-fuzz/fuzz/fuzz_TARGET INPUT" >&2
    exit 1
fi
echo "run_fuzzers: no target failed"
