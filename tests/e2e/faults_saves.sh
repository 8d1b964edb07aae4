#!/usr/bin/env bash
# Saves killed with SIGKILL at random points, through h112-run.
#
# The memory dump: a large image (8192 numbers of ten or eleven digits,
# about 100 KB) dumped over an existing good image, killed after random
# delays spread over the run, round after round. Afterwards the image is
# the old one or the new one, byte for byte; a dump that finished leaves no
# temporary file of its own behind, so it has removed those of the killed
# rounds. Then one more dump, beside files that only look like its
# leftovers (a name one letter short or long, another file's, a directory,
# a FIFO and a link under a leftover's name), removes its own leftovers and
# nothing else.
#
# A program's tape: a program assembled here writes 32768 numbers onto the
# tape with TWR, killed at random points. The tape is the old one (killed
# before the program opened it) or a beginning of the whole tape that ends
# where a number ends: every number on it is a whole one the program wrote.
# The one other end a kill can leave is a cut at a page of the file inside
# the number being written (see faults_cut_at_a_page), counted apart.
#
# Usage: faults_saves.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/run_checks.sh"
build=$(cd "$build" && pwd) && run=$build/h112-run  # the runs change directory
source "$here/lib/faults.sh"
faults_init "$work" || { echo "FAIL: no scratch FIFO"; exit 1; }
asm=$build/h112-asm
readonly ROUNDS=100

# Prints the kill points and how many rounds ended at each.
report() {
    local what=$1 key
    shift
    local -n counts=$1
    printf -- '-- %s:' "$what"
    for key in "${!counts[@]}"; do printf ' %s %d;' "$key" "${counts[$key]}"; done
    echo
}

# A run of `command...` killed after a random delay from 0 to `limit_us`;
# prints its exit status (137 when the kill ended it).
killed_run() {
    local limit_us=$1 pid
    shift
    "$@" >/dev/null 2>&1 &
    pid=$!
    faults_pause "$(faults_random "$limit_us")"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    echo $?
}

# The time an uninterrupted `command...` takes, in microseconds (the
# shortest of three runs).
run_time_us() {
    local shortest=-1 start took _
    for _ in 1 2 3; do
        start=$(faults_now_us)
        "$@" >/dev/null 2>&1
        took=$(($(faults_now_us) - start))
        ((shortest < 0 || took < shortest)) && shortest=$took
    done
    echo "$shortest"
}

# --- The memory dump -----------------------------------------------------------------

awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", -2147483648 + 7 * i }' >"$work/old.112"
awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", 2147483647 - 13 * i }' >"$work/new.112"
dir=$work/images
mkdir "$dir"
image=$dir/mainmem.112
dump=("$run" --image "$work/new.112" --max-steps 0 --dump-memory "$image")

cp "$work/old.112" "$image"
limit=$(run_time_us "${dump[@]}")
echo "-- a dump takes $limit us, start to end; kills within that"
declare -A dump_points=()
for ((round = 1; round <= ROUNDS; round++)); do
    cp "$work/old.112" "$image"
    before=$(faults_leftovers "$dir" mainmem.112)
    status=$(killed_run "$limit" "${dump[@]}")
    after=$(faults_leftovers "$dir" mainmem.112)
    fresh=$(comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d')
    if ! faults_old_or_new "$image" "$work/old.112" "$work/new.112"; then
        fail "round $round (status $status): the image is neither the old one nor the new one" \
            "($(faults_numbers "$image" | wc -l) numbers)"
        mkdir -p "$build/e2e-artifacts/faults_saves"
        cp "$image" "$build/e2e-artifacts/faults_saves/mixture.112"
        break
    fi
    if [[ $status != 137 ]]; then
        [[ $status == 3 ]] || fail "round $round: the dump ended with status $status"
        cmp -s "$image" "$work/new.112" || fail "round $round: a dump that finished kept the old image"
        [[ -z "$after" ]] || fail "round $round: a dump that finished left $(echo "$after" | wc -l) leftovers"
        point="finished"
    elif cmp -s "$image" "$work/new.112"; then
        point="after-rename"
    elif [[ -z "$fresh" ]]; then
        point="before-save"
    elif (($(stat -c %s "$dir/$fresh") == $(stat -c %s "$work/new.112"))); then
        point="written-not-renamed"
    else
        point="while-writing"
        cmp -s -n "$(stat -c %s "$dir/$fresh")" "$dir/$fresh" "$work/new.112" ||
            fail "round $round: the temporary file is not a beginning of the new image"
    fi
    dump_points[$point]=$((${dump_points[$point]:-0} + 1))
done
report "memory dump, $ROUNDS rounds" dump_points

# One leftover of a process that has ended is certain, whatever the kills
# hit; a save that a live process (this script) is writing stays, and so do
# the look-alikes.
dead=$(faults_dead_pid)
echo ' 1 ' >"$dir/mainmem.112.tmp$dead-Xy12Zq"
for name in "mainmem.112.tmp$$-Xy12Zq" mainmem.112.tmpXy12Zq "mainmem.112.tmp$dead-b12C" \
    "mainmem.112.tmp$dead-Ab12Cde" "mainmem.112.tmp$dead" "mainmem.112.tmp-b12Cde" \
    "other.112.tmp$dead-AAAAAA"; do
    echo ' 2 ' >"$dir/$name"
done
mkdir "$dir/mainmem.112.tmp$dead-Dir123"
mkfifo "$dir/mainmem.112.tmp$dead-Fifo12"
ln -s mainmem.112 "$dir/mainmem.112.tmp$dead-Link12"
abandoned() { faults_leftovers "$dir" mainmem.112 | grep -v "\.tmp$$-"; }
keep=$(comm -23 <(cd "$dir" && ls -A | sort) <(abandoned))
leftovers=$(abandoned | wc -l)
cp "$work/old.112" "$image"
timeout 10 "${dump[@]}" 2>"$work/stderr"
[[ $? == 3 ]] || fail "the last dump failed: $(cat "$work/stderr")"
cmp -s "$image" "$work/new.112" || fail "the last dump did not write the new image"
[[ "$(cd "$dir" && ls -A | sort)" == "$keep" ]] ||
    fail "the last dump left or removed the wrong files: $(cd "$dir" && ls -A | tr '\n' ' ')"
[[ -p "$dir/mainmem.112.tmp$dead-Fifo12" && -L "$dir/mainmem.112.tmp$dead-Link12" &&
    -d "$dir/mainmem.112.tmp$dead-Dir123" ]] ||
    fail "a look-alike that is no regular file changed"
echo "-- the last dump removed $leftovers leftovers and kept the $(echo "$keep" | wc -l) other entries"

# --- A program's tape ------------------------------------------------------------------

# 8 x 4096 numbers, each the one before plus 669, in 12 bits.
faults_tape_program "$asm" "$work" || fail "the tape program does not assemble"
printf ' 7  7  7 ' >"$work/oldtape.112"
tapes=$work/tapes
mkdir "$tapes"
tape=$tapes/many.112
write_tape=(bash -c 'cd "$1" && exec "$2" --image "$3" --start 200 --cassette many' _
    "$tapes" "$run" "$work/many.mem.112")

"${write_tape[@]}" || fail "the tape program did not halt"
cmp -s "$tape" "$work/whole.112" || fail "the tape a whole run wrote is not the 32768 numbers"
limit=$(run_time_us "${write_tape[@]}")
echo "-- the tape program takes $limit us, start to end; kills within that"
declare -A tape_points=()
fewest=32768 most=0
for ((round = 1; round <= ROUNDS; round++)); do
    cp "$work/oldtape.112" "$tape"
    status=$(killed_run "$limit" "${write_tape[@]}")
    if [[ $status != 137 ]]; then
        [[ $status == 0 ]] || fail "round $round: the tape program ended with status $status"
        cmp -s "$tape" "$work/whole.112" || fail "round $round: a finished run left a tape cut short"
        point="finished"
    elif cmp -s "$tape" "$work/oldtape.112"; then
        point="before-open"
    elif faults_whole_numbers_of "$tape" "$work/whole.112"; then
        numbers=$(faults_numbers "$tape" | wc -l)
        ((numbers < fewest)) && fewest=$numbers
        ((numbers > most)) && most=$numbers
        ((numbers == 32768)) && point=complete || point="while-writing"
    elif faults_cut_at_a_page "$tape" "$work/whole.112"; then
        point="cut-at-a-page"
    else
        fail "round $round: the tape is neither the old one nor whole numbers the program wrote:" \
            "$(tail -c 20 "$tape" | cat -A)"
        break
    fi
    tape_points[$point]=$((${tape_points[$point]:-0} + 1))
done
report "program's tape, $ROUNDS rounds" tape_points
((most > 0)) && echo "-- tapes cut by a kill held $fewest to $most whole numbers"

finish faults_saves
