#!/usr/bin/env bash
# h112-run's debugging options from the outside: many break addresses,
# watched words, the trace and the history, stepping back before the dumps
# (a run of K + N instructions stepped back N dumps what a run of K does),
# and the errors, which leave nothing done.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
count=$source/programs/count.112
programs=$build/programs
cd "$work" || exit 1

# state ARGS...: runs with ARGS and sets got to the state it dumps, status
# to its exit status.
state() {
    "$run" "$@" --dump-state "$work/state.json" >/dev/null 2>"$work/stderr"
    status=$?
    got=$(cat "$work/state.json" 2>/dev/null)
}

# Break addresses, any number of them: the run stops at the first it
# reaches, before that instruction. count.112 runs CLA, ADD, STA, ISZ, JMP.
state --image "$count" --start 200 --break 204 --break 203
[[ $got == '{"A":1,"P":131,"W":650,"carry":0,"upper_bank":0,"steps":3,"stop":"break"}' && $status -eq 0 ]] ||
    fail "two breaks: $got (status $status)"
state --image "$count" --start 200 --break 177 --break 204
[[ $got == *'"P":132,'*'"steps":4,"stop":"break"}' ]] || fail "the second break: $got"

# A watched word stops the run after the instruction that wrote it: the
# STA to 0212; with exit status 0.
state --image "$count" --start 200 --watch 212
[[ $got == '{"A":1,"P":131,"W":650,"carry":0,"upper_bank":0,"steps":3,"stop":"watch"}' && $status -eq 0 ]] ||
    fail "watch: $got (status $status)"
state --image "$count" --start 200 --watch 211
[[ $got == *'"stop":"halt"}' ]] || fail "a word only read is no stop: $got"

# The trace: a line per instruction, on standard error with '-'; the
# state it leaves is the state without it.
"$run" --image "$count" --start 200 --max-steps 6 --trace "$work/trace.txt" || [[ $? -eq 3 ]] ||
    fail "trace run failed"
expected='00200 0060  CLA            A=0000 carry=0 upper_bank=0
00201 02211 ADD 0211       A=0001 carry=0 upper_bank=0
00202 01212 STA 0212       A=0001 carry=0 upper_bank=0
00203 03213 ISZ 0213       A=0001 carry=0 upper_bank=0
00204 01601 JMP 0201       A=0001 carry=0 upper_bank=0
00201 02211 ADD 0211       A=0002 carry=0 upper_bank=0'
[[ $(cat "$work/trace.txt") == "$expected" ]] || fail "trace: $(cat "$work/trace.txt")"
"$run" --image "$programs/upper.mem.112" --start 10200 --max-steps 4 --trace - 2>"$work/trace2.txt" >/dev/null
[[ $(sed -n 4p "$work/trace2.txt") == '10221 04630 LDA I 010230   A=0125 carry=0 upper_bank=1' ]] ||
    fail "trace of an indirect load in the upper bank: $(cat "$work/trace2.txt")"
state --image "$programs/monitor.mem.112" --start 200 --input $'100/1234\n100/\nQ'
plain=$got
state --image "$programs/monitor.mem.112" --start 200 --input $'100/1234\n100/\nQ' --trace "$work/t3.txt"
[[ $got == "$plain" ]] || fail "a traced run ends elsewhere: $got, not $plain"
[[ $(wc -l <"$work/t3.txt") -eq 448 ]] || fail "the monitor's trace is not 448 lines"

# The history: the last N instructions on standard error when the run stops.
"$run" --image "$count" --start 200 --history 3 >/dev/null 2>"$work/history.txt"
[[ $(cat "$work/history.txt") == "$("$run" --image "$count" --start 200 --trace - 2>&1 >/dev/null | tail -n 3)" ]] ||
    fail "history: $(cat "$work/history.txt")"

# Stepping back: K + N instructions and back N dump state, memory and the
# display's text as K instructions do, but for the stop, which is "back".
# The monitor types and echoes, the display program writes its screen,
# tapewrite writes a tape: its file stays as the whole run wrote it.
back_check() {
    local k=$1 n=$2; shift 2
    "$run" "$@" --max-steps "$k" --dump-state "$work/k.json" --dump-memory "$work/k.mem" \
        --dump-text "$work/k.txt" >/dev/null
    "$run" "$@" --max-steps $((k + n)) --back "$n" --dump-state "$work/b.json" \
        --dump-memory "$work/b.mem" --dump-text "$work/b.txt" >/dev/null
    grep -q '"stop":"back"}' "$work/b.json" || fail "$k + $n back $n ($*): $(cat "$work/b.json")"
    sed -i 's/,"stop":"[a-z-]*"//' "$work/k.json" "$work/b.json"
    for f in json mem txt; do
        cmp -s "$work/k.$f" "$work/b.$f" || fail "$k + $n back $n ($*): the $f dump differs"
    done
}
back_check 150 100 --image "$programs/monitor.mem.112" --start 200 --input $'100/1234\n100/\nQ'
back_check 280 150 --image "$programs/monitor.mem.112" --start 200 --input $'100/1234\n100/\nQ'
back_check 100 250 --image "$programs/display.mem.112" --start 200
back_check 60 80 --image "$programs/tapewrite.mem.112" --start 200 --cassette "$work/squares"
back_check 9 30 --image "$count" --start 200 --speed 0
# Further back than the run went: to the start.
state --image "$count" --start 200 --max-steps 0
start=$got
state --image "$count" --start 200 --max-steps 20 --back 100
[[ ${got/\"back\"/\"step-limit\"} == "$start" && $status -eq 3 ]] ||
    fail "back past the start: $got, not $start"
# Any number of instructions back, and a history of any length, rebuilt by
# replay: a million instructions of a loop (JMP 0200 at 0200), all but one back.
{ for _ in $(seq 128); do printf ' 0 '; done; printf ' 896 '; } >"$work/loop.112"
"$run" --image "$work/loop.112" --start 200 --max-steps 1000000 --history 1000000 \
    --back 999999 --dump-state "$work/far_back.json" >/dev/null 2>"$work/far_history.txt"
[[ $(wc -l <"$work/far_history.txt") -eq 1000000 ]] || fail "the history of a million is not a million lines"
grep -q '"steps":1,"stop":"back"' "$work/far_back.json" || fail "a million back: $(cat "$work/far_back.json")"

# Octal addresses with any number of leading zeros, as the listings write
# them, up to the same limit: 0203 is the ISZ, 0212 the count's word.
for args in "200 --break 0203" "200 --break 00000000000000000203" "200 --break 0203 --break 000177" \
    "200 --watch 000212" "0200 --break 203" "00000000000000000200 --break 203"; do
    rm -f "$work/state.json"
    # shellcheck disable=SC2086  # the arguments are split on purpose
    state --image "$count" --start $args
    [[ $got == *'"P":131,'*'"steps":3,"stop":"'* && $status -eq 0 ]] || fail "$args: $got (status $status)"
done

# Errors: one line, status 2, and nothing done (no dump written). A single
# break address outside memory is one too, as two of them are; and so is
# an option naming a file given an empty name.
for args in "--break 20000" "--break 020000" "--break 20000 --break 200" "--break 8" \
    "--break 100000000000" "--break 00000000000000000000000000100000000000" \
    "--start 020000" "--start 99999999999999999999999" "--watch 20000" "--watch x1" "--history 0" \
    "--history -1" "--back x" "--history-memory x" "--history-memory 1048577" \
    "--history-memory 0 --back 1" "--history-memory 0 --history 5" \
    "--trace $work/no/such/dir/trace.txt"; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    expect_error "$args" --image "$count" --start 200 $args --dump-state "$work/none.json"
    [[ ! -e "$work/none.json" ]] || fail "$args: the state was dumped all the same"
done
grep -q "trace.txt" "$work/stderr" || fail "the trace message does not name the file"
expect_error "--break 20000 --break 200" --image "$count" --break 20000 --break 200
two=$(cat "$work/stderr")
expect_error "--break 20000" --image "$count" --break 20000
[[ $(cat "$work/stderr") == "$two" && $two == "h112-run: --break: '20000' "*"outside memory"* ]] ||
    fail "a single --break 20000: $(cat "$work/stderr"), not as two: $two"
for option in --image --tape --map --trace --dump-state --dump-memory --dump-text --input-file; do
    expect_error "$option ''" --image "$count" --start 200 "$option" '' --dump-state "$work/none.json"
    [[ ! -e "$work/none.json" || $option == --dump-state ]] || fail "$option '': the state was dumped all the same"
    grep -q -- "$option: the file name is empty" "$work/stderr" || fail "$option '': $(cat "$work/stderr")"
done

finish h112-run-debug
