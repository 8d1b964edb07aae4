#!/usr/bin/env bash
# h112-run from the outside: a counting loop that halts, a break, the step
# limit, the memory dump, and the errors a script must be able to rely on.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
count=$source/programs/count.112

# expect_run STATUS JSON ARGS...: runs h112-run with ARGS and compares the
# exit status and the dumped state.
expect_run() {
    local want_status=$1 want_state=$2; shift 2
    rm -f "$work/state.json"
    "$run" "$@" --dump-state "$work/state.json" 2>"$work/stderr"
    local status=$?
    [[ $status -eq $want_status ]] || fail "$* exited $status, expected $want_status: $(cat "$work/stderr")"
    local state; state=$(cat "$work/state.json" 2>/dev/null)
    [[ "$state" == "$want_state" ]] || fail "$*: state $state, expected $want_state"
}

# The demo counts to ten and halts at 0205 (P is past the HLT).
expect_run 0 '{"A":10,"P":134,"W":0,"carry":0,"upper_bank":0,"steps":41,"stop":"halt"}' \
    --image "$count" --start 200
# A break at the ISZ stops before it executes, after CLA, ADD, STA.
expect_run 0 '{"A":1,"P":131,"W":650,"carry":0,"upper_bank":0,"steps":3,"stop":"break"}' \
    --image "$count" --start 200 --break 203
# The step limit ends the run with status 3.
expect_run 3 '{"A":1,"P":129,"W":897,"carry":0,"upper_bank":0,"steps":5,"stop":"step-limit"}' \
    --image "$count" --start 200 --max-steps 5
# No steps at all: the image is loaded and dumped unchanged.
expect_run 3 '{"A":0,"P":128,"W":0,"carry":0,"upper_bank":0,"steps":0,"stop":"step-limit"}' \
    --image "$count" --start 200 --max-steps 0
# Without an image memory is zero: the HLT at 0 ends the run at once.
expect_run 0 '{"A":0,"P":1,"W":0,"carry":0,"upper_bank":0,"steps":1,"stop":"halt"}'
# A start in the upper bank sets upper_bank.
expect_run 0 '{"A":0,"P":4097,"W":0,"carry":0,"upper_bank":1,"steps":1,"stop":"halt"}' --start 10000

# The memory dump is the exact word-file form: the count stands in word 0212.
"$run" --image "$count" --start 200 --dump-memory "$work/mem.112" || fail "dump-memory run failed"
words=$(tr -s ' ' '\n' < "$work/mem.112" | sed '/^$/d' | wc -l)
[[ $words -eq 8192 ]] || fail "memory dump holds $words numbers, expected 8192"
word212=$(tr -s ' ' '\n' < "$work/mem.112" | sed '/^$/d' | sed -n "$((0212 + 1))p")
[[ $word212 == 10 ]] || fail "word 0212 of the dump is '$word212', expected 10"
[[ $(head -c 6 "$work/mem.112") == " 0  0 " ]] || fail "dump does not start with ' 0  0 '"

# Errors: a missing image, bad options, an unwritable dump; status 2 and a
# one-line message that names the file.
expect_error "missing image" --image "$work/none.112"
grep -q "none.112" "$work/stderr" || fail "the missing-image message does not name the file"
expect_error "start not octal" --start 8
expect_error "start beyond memory" --start 20000
expect_error "speed out of range" --speed 7
expect_error "negative step limit" --max-steps -1
expect_error "step limit not a number" --max-steps 10x
expect_error "unknown option" --fast
expect_error "unwritable dump" --dump-memory "$work/no/such/dir/mem.112"
grep -q "mem.112" "$work/stderr" || fail "the dump message does not name the file"

# The memory image on standard output; a null device (made here) stays a
# device, and an endless one (a zero device) as --input-file is refused
# with a message naming the reason.
bytes=$("$run" --max-steps 0 --dump-memory - | wc -c)
[[ $bytes -eq 24576 ]] || fail "--dump-memory - wrote $bytes bytes, expected 24576"
if mknod "$work/null" c 1 3 && mknod "$work/zero" c 1 5; then
    "$run" --max-steps 0 --dump-memory "$work/null"
    [[ $? -eq 3 ]] || fail "--dump-memory into a null device did not end as a step limit"
    [[ -c "$work/null" ]] || fail "the null device is no longer a device"
    expect_error "endless input file" --input-file "$work/zero"
    grep -q "$work/zero: longer than the limit" "$work/stderr" || fail "the input-file message: $(cat "$work/stderr")"
else
    echo "-- skipped the devices: mknod cannot make one here"
fi
expect_error "unwritable state" --max-steps 0 --dump-state "$work/no/such/dir/state.json"
grep -q "state.json: No such file or directory" "$work/stderr" || fail "the state message: $(cat "$work/stderr")"
expect_error "unwritable text" --max-steps 0 --dump-text "$work/no/such/dir/text.txt"
grep -q "text.txt: No such file or directory" "$work/stderr" || fail "the text message: $(cat "$work/stderr")"

"$run" --help | grep -q -- "--max-steps" || fail "--help does not list the options"

finish h112-run
