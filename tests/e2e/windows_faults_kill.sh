#!/usr/bin/env bash
# The windowed program killed with SIGKILL in the middle of its saves, under
# Xvfb. Memory holds a large image (8192 numbers of ten or eleven digits,
# about 100 KB), read from mainmem.112 at start-up.
#
# The panel's tape save: "big" typed into the CassetteWindow's field, then
# STORE, LOAD and START save 4096 words (P and A are 0 at start-up) over an
# old big.112; the program is killed after a random delay from the START.
# Afterwards big.112 is the old tape or the whole new one, and mainmem.112
# is untouched.
# The save at the end: once the program has started, mainmem.112 is
# replaced by another image (the old file); a close request, and a kill
# after a random delay. Afterwards mainmem.112 is the old file or the image
# in memory, whole.
# Then a life that ends well: its tape save and its save at the end remove
# the temporary files the killed saves of big.112 and of mainmem.112 left.
#
# Usage: windows_faults_kill.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/x_session.sh"
source "$here/lib/faults.sh"
x_session_init "$1" "$2" windows_faults_kill
command -v import >/dev/null || fail "ImageMagick's import is not installed"
faults_init "$SESSION_TMP" || fail "no scratch FIFO"
readonly ROUNDS=10

dir=$SESSION_TMP/work
mkdir -p "$dir"
awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", -2147483648 + 7 * i }' >"$SESSION_TMP/memory.112"
awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", i }' >"$SESSION_TMP/other.112"
awk 'BEGIN { printf " 0  0  4096  0 "; for (i = 0; i < 4096; i++) printf " %d ", -2147483648 + 7 * i }' \
    >"$SESSION_TMP/newtape.112"
printf ' 5  5  5 ' >"$SESSION_TMP/oldtape.112"

# Starts the program on the large image and waits until it has read it
# (the REG P lamp is lit only after); sets panel and cassette.
start_on_image() {
    cp "$SESSION_TMP/memory.112" "$dir/mainmem.112"
    start_h112 "$dir"
    panel=$(find_window "Honeywell H-112")
    cassette=$(find_window "Cassette")
    [[ -n "$panel" && -n "$cassette" ]] || fail "no PanelWindow or no CassetteWindow"
    wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
}

# Kills the program after `micros` microseconds; sets `ended` to "killed"
# or, when it had ended by then, to its exit status.
kill_after() {
    faults_pause "$1"
    kill -KILL "$H112_PID" 2>/dev/null
    { wait "$H112_PID"; } 2>/dev/null  # without the shell's note "Killed"
    local status=$?
    H112_PID=
    ((status == 137)) && ended=killed || ended="status $status"
}

# Polls every millisecond, for 10 s at most, until `command...` succeeds;
# prints how long that took in microseconds.
time_until() {
    local start tries=10000
    start=$(faults_now_us)
    until "$@"; do
        ((tries-- > 0)) || return 1
        faults_pause 1000
    done
    echo $(($(faults_now_us) - start))
}

# The kill point of a round whose file is the old one or `new`: a leftover
# of its save that was not there `before` says that the kill came while the
# new file was written.
kill_point() {
    local file=$1 new=$2 before=$3 fresh
    fresh=$(comm -13 <(echo "$before") <(faults_leftovers "$dir" "$(basename "$file")") | sed '/^$/d')
    if cmp -s "$file" "$new"; then
        echo new
    elif [[ -n "$fresh" ]]; then
        echo "old, its new file cut short"
    else
        echo old
    fi
}

declare -A tape_points=() exit_points=()
report() {
    local what=$1 key
    local -n counts=$2
    printf -- '-- %s:' "$what"
    for key in "${!counts[@]}"; do printf ' %s %d;' "$key" "${counts[$key]}"; done
    echo
}

start_xvfb

# --- The tape save --------------------------------------------------------------------

# A first save that is not killed: how long a save takes from the START.
cp "$SESSION_TMP/oldtape.112" "$dir/big.112"
start_on_image
type_into_field "$cassette" big
press "$panel" STORE LOAD START
took=$(time_until cmp -s "$dir/big.112" "$SESSION_TMP/newtape.112") ||
    fail "the tape save did not write big.112 as expected"
request_close "$panel"
expect_exit 0
limit=$((took * 3 / 2))
note "a tape save takes about $took us from the click; kills within $limit us"

for ((round = 1; round <= ROUNDS; round++)); do
    cp "$SESSION_TMP/oldtape.112" "$dir/big.112"
    start_on_image
    type_into_field "$cassette" big
    press "$panel" STORE LOAD
    before=$(faults_leftovers "$dir" big.112)
    press "$panel" START
    kill_after "$(faults_random "$limit")"
    faults_old_or_new "$dir/big.112" "$SESSION_TMP/oldtape.112" "$SESSION_TMP/newtape.112" ||
        fail "tape round $round ($ended): big.112 is neither the old tape nor the new one"
    cmp -s "$dir/mainmem.112" "$SESSION_TMP/memory.112" || fail "tape round $round: mainmem.112 changed"
    [[ $ended == killed ]] || fail "tape round $round: the program ended ($ended) before the kill"
    point=$(kill_point "$dir/big.112" "$SESSION_TMP/newtape.112" "$before")
    tape_points[$point]=$((${tape_points[$point]:-0} + 1))
done
report "tape save killed, $ROUNDS rounds" tape_points

# --- The save at the end ----------------------------------------------------------------

start_on_image
cp "$SESSION_TMP/other.112" "$dir/next" && mv "$dir/next" "$dir/mainmem.112"
request_close "$panel"
took=$(time_until eval '! h112_running') || fail "the program did not end at the close"
expect_exit 0
cmp -s "$dir/mainmem.112" "$SESSION_TMP/memory.112" || fail "the save at the end did not write the image in memory"
limit=$((took * 3 / 2))
note "the close takes about $took us, save and all; kills within $limit us"

for ((round = 1; round <= ROUNDS; round++)); do
    start_on_image
    cp "$SESSION_TMP/other.112" "$dir/next" && mv "$dir/next" "$dir/mainmem.112"
    before=$(faults_leftovers "$dir" mainmem.112)
    request_close "$panel"
    kill_after "$(faults_random "$limit")"
    faults_old_or_new "$dir/mainmem.112" "$SESSION_TMP/other.112" "$SESSION_TMP/memory.112" ||
        fail "exit round $round ($ended): mainmem.112 is neither the old file nor the image in memory"
    if [[ $ended == killed ]]; then
        point=$(kill_point "$dir/mainmem.112" "$SESSION_TMP/memory.112" "$before")
    else
        [[ $ended == "status 0" ]] || fail "exit round $round: the program ended with $ended"
        point="ended by itself"
    fi
    exit_points[$point]=$((${exit_points[$point]:-0} + 1))
done
report "save at the end killed, $ROUNDS rounds" exit_points

# --- A life that ends well ------------------------------------------------------------------

# One leftover of each, of a process that has ended, is certain, whatever
# the kills hit.
dead=$(faults_dead_pid)
echo ' 1 ' >"$dir/big.112.tmp$dead-AAAAAA"
echo ' 1 ' >"$dir/mainmem.112.tmp$dead-AAAAAA"
left_tape=$(faults_leftovers "$dir" big.112 | wc -l)
left_image=$(faults_leftovers "$dir" mainmem.112 | wc -l)
cp "$SESSION_TMP/oldtape.112" "$dir/big.112"
start_on_image
type_into_field "$cassette" big
press "$panel" STORE LOAD START
time_until cmp -s "$dir/big.112" "$SESSION_TMP/newtape.112" >/dev/null || fail "the last tape save failed"
[[ -z "$(faults_leftovers "$dir" big.112)" ]] || fail "the tape save left leftovers of big.112"
request_close "$panel"
expect_exit 0
cmp -s "$dir/mainmem.112" "$SESSION_TMP/memory.112" || fail "the last save at the end failed"
[[ -z "$(faults_leftovers "$dir" mainmem.112)" ]] || fail "the save at the end left leftovers of mainmem.112"
[[ "$(ls -A "$dir" | sort | tr '\n' ' ')" == "big.112 mainmem.112 " ]] ||
    fail "the directory holds $(ls -A "$dir" | tr '\n' ' ')"
note "the saves that finished removed $left_tape leftovers of big.112 and $left_image of mainmem.112"

echo "PASS: windows_faults_kill"
