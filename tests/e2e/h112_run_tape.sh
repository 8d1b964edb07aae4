#!/usr/bin/env bash
# h112-run --tape: the library's tapes run where their headers put them, in
# either bank; --start and --image beside a tape; and every malformed tape
# refused with one line naming the file and the fault.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
tapes=$build/tapes

# expect_run STATUS OUTPUT JSON ARGS...: runs h112-run with ARGS and compares
# the exit status, what the teletype printed and the dumped state.
expect_run() {
    local want_status=$1 want_out=$2 want_state=$3; shift 3
    rm -f "$work/state.json"
    (cd "$work" && "$run" "$@" --dump-state "$work/state.json") >"$work/out" 2>"$work/stderr"
    local status=$?
    [[ $status -eq $want_status ]] || fail "$* exited $status, expected $want_status: $(cat "$work/stderr")"
    [[ "$(cat "$work/out")" == "$want_out" ]] || fail "$*: printed '$(cat "$work/out")', expected '$want_out'"
    local state; state=$(cat "$work/state.json" 2>/dev/null)
    [[ "$state" == "$want_state" ]] || fail "$*: state $state, expected $want_state"
}

# The word at ADDRESS (octal) of the memory image FILE.
word_at() { tr -s ' ' '\n' <"$1" | sed '/^$/d' | sed -n "$(($2 + 1))p"; }

# A tape in the lower bank starts at its recorded 0200, one in the upper
# bank at 010200 with upper_bank set, as LOAD then START would.
expect_run 0 HELLO '{"A":0,"P":131,"W":0,"carry":0,"upper_bank":0,"steps":37,"stop":"halt"}' \
    --tape "$tapes/hello.112"
expect_run 0 "UPPER BANK" '{"A":0,"P":4227,"W":0,"carry":0,"upper_bank":1,"steps":62,"stop":"halt"}' \
    --tape "$tapes/upper.112"
expect_run 0 HI '{"A":0,"P":135,"W":0,"carry":0,"upper_bank":0,"steps":15,"stop":"halt"}' \
    --tape "$tapes/echo.112" --input $'hi\n'

# --start overrides the tape's start: the HLT at 0 ends the run at once,
# with the tape loaded all the same.
expect_run 0 "" '{"A":0,"P":1,"W":0,"carry":0,"upper_bank":0,"steps":1,"stop":"halt"}' \
    --tape "$tapes/hello.112" --start 0 --dump-memory "$work/mem.112"
[[ $(word_at "$work/mem.112" 0200) == "$(tr -s ' ' '\n' <"$tapes/hello.112" | sed '/^$/d' | sed -n 5p)" ]] ||
    fail "--start with --tape did not load the tape"

# With --image the image is loaded first and the tape over it: the image's
# words outside the block stay.
printf ' 7 %.0s' $(seq 1 8192) >"$work/sevens.112"
printf ' 0  192  2  192  1  2 ' >"$work/two.112"  # 2 words at 0300
expect_run 3 "" '{"A":0,"P":192,"W":0,"carry":0,"upper_bank":0,"steps":0,"stop":"step-limit"}' \
    --image "$work/sevens.112" --tape "$work/two.112" --max-steps 0 --dump-memory "$work/mem.112"
for at in 0 0277 0302 017777; do
    [[ $(word_at "$work/mem.112" $at) == 7 ]] || fail "the image's word $at is not kept under the tape"
done
[[ $(word_at "$work/mem.112" 0300) == 1 && $(word_at "$work/mem.112" 0301) == 2 ]] ||
    fail "the tape is not loaded over the image at 0300"
# A tape a program wrote may record a start past its bank: 0 4200 is 4200.
printf ' 0  4200  1  4200  0 ' >"$work/far.112"
expect_run 0 "" '{"A":0,"P":4201,"W":0,"carry":0,"upper_bank":1,"steps":1,"stop":"halt"}' \
    --tape "$work/far.112"

# expect_tape_error TAPE_TEXT FAULT: a tape holding TAPE_TEXT is refused, on
# one line naming the file and the fault, and nothing runs.
n=0
expect_tape_error() {
    n=$((n + 1))
    local tape=$work/bad$n.112
    printf '%s' "$1" >"$tape"
    expect_error "tape '$1'" --tape "$tape" --dump-state "$work/bad.json"
    grep -qF "h112-run: cannot load the tape $tape: $2" "$work/stderr" ||
        fail "tape '$1': $(cat "$work/stderr"), expected '$2'"
    [[ ! -e "$work/bad.json" ]] || fail "tape '$1': a state was dumped"
}
expect_tape_error "" "the header holds 0 of its four numbers (bank, start, count, start)"
expect_tape_error " 0  128  2 " "the header holds 3 of its four numbers"
expect_tape_error " 2  128  1  128  0 " "the header's first number is 2, not 0 (the lower bank) or 1 (the upper bank)"
expect_tape_error " 1  4  9  16  25 " "the header's second start 16 differs from its first 4"
expect_tape_error " 1  4096  1  4096  0 " "the header's start 4096 in the upper bank lies outside memory"
expect_tape_error " 0  -1  1  -1  0 " "the header's start -1 in the lower bank lies outside memory"
expect_tape_error " 0  128  0  128 " "the header's count is 0: no words"
expect_tape_error " 0  128  -3  128  1 " "the header's count is -3: no words"
expect_tape_error " 1  4000  200  4000  1 " "the block of 200 words from 8096 passes the end of memory"
expect_tape_error " 0  128  3  128  1  2 " "the tape ends after 2 of its 3 words"
expect_error "missing tape" --tape "$work/none.112"
grep -qF "h112-run: cannot load the tape $work/none.112: No such file or directory" "$work/stderr" ||
    fail "missing tape: $(cat "$work/stderr")"
expect_error "a directory for a tape" --tape "$work"
grep -qF "$work" "$work/stderr" || fail "a directory for a tape: $(cat "$work/stderr")"
mkfifo "$work/fifo.112"
expect_error "a FIFO for a tape" --tape "$work/fifo.112"  # refused, never waits for a writer

finish h112_run_tape
