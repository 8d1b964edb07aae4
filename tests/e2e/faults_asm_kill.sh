#!/usr/bin/env bash
# h112-asm killed with SIGKILL at random points while it writes a tape, a
# memory image and a listing over old ones, round after round. Afterwards
# each file is the old one or the new one, byte for byte, and the new ones
# are a beginning of the order the outputs take their names in (tape, image,
# listing): a run writes every output whole beside its name before the first
# takes its name, so a kill while one is still being written leaves all the
# old files. The rounds of each outcome are printed.
#
# Usage: faults_asm_kill.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/run_checks.sh"
source "$here/lib/faults.sh"
faults_init "$work" || { echo "FAIL: no scratch FIFO"; exit 1; }
asm=$build/h112-asm
readonly ROUNDS=100

# A source of 4000 words, each with a label: a listing and a symbol table
# of some size, a tape and an image.
awk 'BEGIN { print "*0"; for (i = 0; i < 4000; i++) printf "L%d: %d\n", i, 7 * i }' >"$work/big.asm"
mkdir "$work/new" "$work/out"
"$asm" "$work/big.asm" -o "$work/new/t" --image "$work/new/i" --listing "$work/new/l" ||
    fail "the source does not assemble"
echo "old" >"$work/old"
outputs=("$asm" "$work/big.asm" -o "$work/out/t" --image "$work/out/i" --listing "$work/out/l")

start=$(faults_now_us)
"${outputs[@]}" >/dev/null 2>&1
limit=$(($(faults_now_us) - start + 1))
echo "-- a run takes $limit us; kills within 1.2 times that"

declare -A outcomes
for ((round = 0; round < ROUNDS; round++)); do
    for f in t i l; do cp "$work/old" "$work/out/$f"; done
    "${outputs[@]}" >/dev/null 2>&1 &
    pid=$!
    faults_pause "$(faults_random $((limit + limit / 5)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    outcome=""
    for f in t i l; do
        if cmp -s "$work/out/$f" "$work/old"; then
            outcome+=o
        elif cmp -s "$work/out/$f" "$work/new/$f"; then
            outcome+=n
        else
            outcome+=x
            fail "round $round: $f is neither the old file nor the new one"
        fi
    done
    [[ "$outcome" =~ ^n*o*$ ]] || fail "round $round: new and old outside the order of renaming: $outcome"
    outcomes[$outcome]=$((${outcomes[$outcome]:-0} + 1))
done
for outcome in "${!outcomes[@]}"; do echo "   tape, image, listing $outcome: ${outcomes[$outcome]} rounds"; done | sort

finish faults_asm_kill
