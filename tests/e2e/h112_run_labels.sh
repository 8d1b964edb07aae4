#!/usr/bin/env bash
# h112-run with the program's debug map: labels and arithmetic wherever an
# address is taken, breakpoints and watched ranges with conditions and hit
# counts, trace and history lines ending with the label, and the errors:
# a name without --map, a map that cannot be read, a point that does not
# parse.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
cd "$work" || exit 1

# A loop that counts to five and has a subroutine put each count into the
# next word of BUF.
cat >loop.asm <<'ASM'
        *0200
START:  CLA
LOOP:   ADD ONE             ; 0201
        STA COUNT
        JMS SHOW
        ISZ LEFT
        JMP LOOP
        HLT                 ; 0206
SHOW:   0                   ; 0207
        STA I PTR
        ISZ PTR
        JMP I SHOW
PTR:    BUF
ONE:    1
COUNT:  0
LEFT:   -5
BUF:    BLOCK 8             ; 0217
ASM
"$build/h112-asm" loop.asm -o loop.112 --map loop.map || fail "the fixture does not assemble"

# state ARGS...: runs the loop's tape with ARGS and its map and sets got to
# "A=.. P=.. STOP" from the state it dumps (P in octal), status to its exit
# status.
state() {
    rm -f state.json
    "$run" --tape loop.112 --map loop.map "$@" --dump-state state.json >/dev/null 2>stderr
    status=$?
    got=$(sed -E 's/^\{"A":([0-9]+),"P":([0-9]+),.*"stop":"([a-z-]+)"\}$/\1 \2 \3/' state.json 2>/dev/null)
    read -r a p stop <<<"$got"
    [[ -n ${p:-} ]] && got="A=$a P=$(printf '%04o' "$p") $stop"
}

# Each point and where it stops. SHOW's entry word is no instruction: P
# reaches the word after it.
while IFS='|' read -r args want; do
    eval "state $args"
    [[ $got == "$want" && $status -eq 0 ]] || fail "$args: $got (status $status), expected $want"
done <<'CASES'
--break LOOP|A=0 P=0201 break
--break loop+4|A=1 P=0205 break
--break 'LOOP hits 3'|A=2 P=0201 break
--break 'SHOW+1 if A == 4'|A=4 P=0210 break
--break 'LOOP if [COUNT] == 3 && A > 2'|A=3 P=0201 break
--break 'SHOW+1 if A >= 2 hits 2'|A=3 P=0210 break
--break 'LOOP if A == 9'|A=5 P=0207 halt
--break 0206 --break 'LOOP hits 2'|A=1 P=0201 break
--break 'LOOP hits 4' --break 'SHOW+1 hits 2'|A=2 P=0210 break
--watch 'BUF..BUF+7 hits 2'|A=2 P=0211 watch
--watch 'COUNT if [COUNT] == 4'|A=4 P=0203 watch
--watch BUF+5..BUF+7|A=5 P=0207 halt
--watch 'BUF+4..BUF+7'|A=5 P=0211 watch
--start START+1 --break LOOP+1|A=1 P=0202 break
CASES

# The trace and the history end each line with the address's label, and
# are as they were without the map.
"$run" --tape loop.112 --map loop.map --max-steps 9 --trace trace.txt --history 3 \
    >/dev/null 2>history.txt
[[ $? -eq 3 ]] || fail "the traced run did not end at the step limit"
expected='00200 0060  CLA            A=0000 carry=0 upper_bank=0 label=START
00201 02214 ADD 0214       A=0001 carry=0 upper_bank=0 label=LOOP
00202 01215 STA 0215       A=0001 carry=0 upper_bank=0 label=LOOP+1
00203 03607 JMS 0207       A=0001 carry=0 upper_bank=0 label=LOOP+2
00210 05213 STA I 0213     A=0001 carry=0 upper_bank=0 label=SHOW+1
00211 03213 ISZ 0213       A=0001 carry=0 upper_bank=0 label=SHOW+2
00212 05607 JMP I 0207     A=0001 carry=0 upper_bank=0 label=SHOW+3
00204 03216 ISZ 0216       A=0001 carry=0 upper_bank=0 label=LOOP+3
00205 01601 JMP 0201       A=0001 carry=0 upper_bank=0 label=LOOP+4'
[[ $(cat trace.txt) == "$expected" ]] || fail "trace with labels: $(cat trace.txt)"
[[ $(cat history.txt) == "$(tail -n 3 trace.txt)" ]] || fail "history with labels: $(cat history.txt)"
"$run" --tape loop.112 --max-steps 9 --trace plain.txt >/dev/null
[[ $(cat plain.txt) == "$(sed 's/ label=.*//' trace.txt)" ]] || fail "the trace without the map: $(cat plain.txt)"
# An address no label lies near has no label.
"$run" --map loop.map --start 7000 --max-steps 1 --trace - 2>far.txt >/dev/null
[[ $(cat far.txt) == '07000 0000  HLT            A=0000 carry=0 upper_bank=0' ]] || fail "far from labels: $(cat far.txt)"

# Errors: one line, status 2, nothing run or dumped, and the message says
# what is wrong. Without --map a name asks for it, and points at the map
# beside the tape.
check_error() {
    local want=$1; shift
    expect_error "$*" "$@" --dump-state none.json
    [[ ! -e none.json ]] || fail "$*: the state was dumped all the same"
    [[ $(cat "$work/stderr") == *"$want"* ]] || fail "$*: $(cat "$work/stderr"), not *$want*"
}
check_error "--break: 'LOOP': LOOP is a name of the program, and names need --map FILE (loop.map lies beside the tape)" \
    --tape loop.112 --break LOOP
check_error "--start: 'START+1': START is a name of the program, and names need --map FILE" --start START+1
[[ $(cat stderr) != *"beside"* ]] || fail "a map beside no tape: $(cat stderr)"
check_error "--watch: 'COUNT if [COUNT] == 0': COUNT is a name" --watch 'COUNT if [COUNT] == 0'
check_error "--break: 'LOOP if A == 5': LOOP is a name" --break 'LOOP if A == 5'
check_error "cannot read the map none.map" --map none.map
printf '{"format": "h112-map", "version": 2}' >bad.map
check_error "cannot read the map bad.map: version" --map bad.map
check_error "--break: 'NOWHERE'" --map loop.map --break NOWHERE
for args in "--break 'BUF..BUF+1'" "--watch 'BUF+1..BUF'" "--break 'LOOP hits 0'" "--break 'LOOP if A =='" \
    "--break 'LOOP if'" "--watch 'COUNT if [COUNT'" "--break 'LOOP hits 3 if A == 1'" "--break LOOP+020000" \
    "--start 'LOOP - 0202'" "--break 'LOOP if B == 1'" "--watch 'BUF..'" "--start 77777777777777777777777"; do
    eval "check_error \"\" --map loop.map $args"
    [[ $(cat stderr) == "h112-run: --"* ]] || fail "$args: the message names no option: $(cat stderr)"
done

finish h112-run-labels
