#!/usr/bin/env bash
# A FIFO whose reader quits under h112-run's writes. The program writes
# 8 x 4096 numbers onto the tape (about 190 KB, more than a pipe holds),
# closes it and prints DONE; the tape is a FIFO whose reader reads 20 bytes
# and quits. The write that finds no reader fails as a full disk fails
# it: no signal ends h112-run (status 141 before), the tape ends there,
# the program runs on to its HLT (status 0) and everything it prints is
# printed. The same with the reader quitting before the first word.
#
# Usage: faults_pipes.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/run_checks.sh"
build=$(cd "$build" && pwd) && run=$build/h112-run  # the runs change directory
source "$here/lib/faults.sh"

faults_tape_program "$build/h112-asm" "$work" -D SAY_DONE ||
    { fail "the tape program does not assemble"; finish faults_pipes; }

# One run with a reader that reads `bytes` bytes of the tape and quits.
run_with_reader() {
    local what=$1 bytes=$2 status reader
    rm -f "$work/t.112" && mkfifo "$work/t.112"
    head -c "$bytes" "$work/t.112" >"$work/read" &
    reader=$!
    faults_wait_reader "$reader"
    (cd "$work" && exec timeout 20 "$run" --image many.mem.112 --start 200 --cassette t) \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
    wait "$reader"
    [[ $status -eq 0 ]] || fail "$what: h112-run ended with status $status, not 0 (the HLT)"
    [[ "$(cat "$work/stdout")" == DONE* ]] ||
        fail "$what: the program printed '$(cat "$work/stdout")', not DONE"
    [[ ! -s "$work/stderr" ]] || fail "$what: h112-run said '$(cat "$work/stderr")'"
    [[ "$(stat -c %s "$work/read")" -eq "$bytes" ]] ||
        fail "$what: the reader got $(stat -c %s "$work/read") bytes, not $bytes"
    [[ -p "$work/t.112" ]] || fail "$what: the FIFO is no longer a FIFO"
}

run_with_reader "a reader that quits after 20 bytes" 20
run_with_reader "a reader that quits at once" 0

finish faults_pipes
