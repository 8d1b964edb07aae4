#!/usr/bin/env bash
# h112-run's teletype and cassette from the outside: what programs print
# reaches standard output, --input and --input-file type as the program
# reads, --dump-text shows the display's lines, and --cassette names the
# tape in the working directory.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
hello=$source/programs/hello.112
echo_image=$source/programs/echo.112

# image FILE WORD...: a memory image with the words (decimal) from 0200 on.
image() {
    local file=$1; shift
    { for _ in $(seq 128); do echo 0; done; printf '%s\n' "$@"; } > "$file"
}

# expect_output STATUS WANTED ARGS...: runs h112-run and compares the exit
# status and everything it wrote to standard output.
expect_output() {
    local want_status=$1 want=$2; shift 2
    "$run" "$@" >"$work/out" 2>"$work/stderr"
    local status=$?
    local got; got=$(cat "$work/out"; echo x); got=${got%x}
    [[ $status -eq $want_status ]] || fail "$* exited $status, expected $want_status: $(cat "$work/stderr")"
    [[ "$got" == "$want" ]] || fail "$*: printed $(printf %q "$got"), expected $(printf %q "$want")"
}

# Hello prints its line and halts.
expect_output 0 $'HELLO\n' --image "$hello" --start 200

# Echo gives every key back as the teletype keyboard delivers it, capitals,
# and halts on Enter; what follows the Enter is never read. Typed all at
# once, the Enter would have discarded the line before it was read.
expect_output 0 $'HELLO, WORLD 42 ~\n' --image "$echo_image" --start 200 \
    --input $'Hello, world 42 ~\nnot read\n'
# Enter alone: its echo is a new line.
expect_output 0 $'\n' --image "$echo_image" --start 200 --input $'\n'
# CR LF line ends, tabs skipped.
printf 'ab\tc\r\nzz\r\n' > "$work/keys.txt"
expect_output 0 $'ABC\n' --image "$echo_image" --start 200 --input-file "$work/keys.txt"
# Without an Enter the program waits until the step limit.
expect_output 3 'ABC' --image "$echo_image" --start 200 --input abc --max-steps 100000
# The printed text comes before a state dumped to standard output.
expect_output 0 $'HELLO\n{"A":13,"P":135,"W":0,"carry":0,"upper_bank":0,"steps":30,"stop":"halt"}\n' \
    --image "$hello" --start 200 --dump-state -

# What is printed reaches a reader of the pipe while the program goes on:
# one program prints A and a carriage return and then jumps to itself
# forever, the other echoes what was typed and waits for a key forever.
# The reader must see the first line while the program still runs.
cat >"$work/loop.asm" <<'END'
        *0200
START:  LDA CH
        PRT
        JMP .-1
        LDA CR
        PRT
        JMP .-1
        JMP .
CH:     65
CR:     13
END
"$build/h112-asm" "$work/loop.asm" --image "$work/loop.112" || fail "the printing loop does not assemble"
first_line_while_running() {
    local what=$1 want=$2; shift 2
    rm -f "$work/pipe"
    mkfifo "$work/pipe" || { fail "$what: no FIFO"; return; }
    "$run" "$@" --max-steps 999999999999999 >"$work/pipe" 2>"$work/stderr" &
    local pid=$!
    local line
    line=$(timeout 20 head -c "${#want}" "$work/pipe")
    kill -0 "$pid" 2>/dev/null || fail "$what: the program ended before its output was read"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [[ "$line" == "$want" ]] || fail "$what: the reader saw $(printf %q "$line") while it ran, not $want"
}
first_line_while_running "a program that computes on" A --image "$work/loop.112" --start 200
first_line_while_running "a program that waits for a key" HI --image "$echo_image" --start 200 --input hi

# --dump-text: the 20 lines, the stored carriage returns left out, other
# control codes as ^ and a letter. This program writes a line feed, A, a
# carriage return and B on the video display.
image "$work/video.112" 397 2192 0 398 2192 0 399 2192 0 400 2192 0 0 10 65 13 66
"$run" --image "$work/video.112" --start 200 --dump-text "$work/text" >/dev/null ||
    fail "the video program did not halt"
expected_text=$(printf '^JA\nB'; for _ in $(seq 18); do printf '\n'; done)
[[ "$(cat "$work/text")" == "$expected_text" ]] ||
    fail "--dump-text wrote $(printf %q "$(cat "$work/text")")"
[[ $(wc -l < "$work/text") -eq 20 ]] || fail "--dump-text did not write 20 lines"
"$run" --image "$hello" --start 200 --dump-text - | sed -n 2p | grep -qx HELLO ||
    fail "--dump-text - does not follow the printed text on standard output"

# --cassette: ".prog" is the tape prog.112 and marks it. The writer tests
# the mark (halting at once when unmarked), then writes the word 1234 onto
# the tape; the reader reads it back into A.
image "$work/writer.112" 2120 0 2248 392 2184 0 2250 0 1234
image "$work/reader.112" 2249 2056 0 0
mkdir "$work/tapes"
pushd "$work/tapes" >/dev/null || exit 1
"$run" --image "$work/writer.112" --start 200 --cassette prog --dump-state "$work/state" &&
    grep -q '"P":130,' "$work/state" || fail "an unmarked tape: the test of the mark skipped"
[[ ! -e prog.112 ]] || fail "the unmarked run wrote a tape"
"$run" --image "$work/writer.112" --start 200 --cassette .prog --dump-state "$work/state" &&
    grep -q '"P":136,' "$work/state" || fail "a marked tape: the writer did not finish"
[[ "$(cat prog.112)" == " 1234 " ]] || fail "prog.112 holds '$(cat prog.112)'"
"$run" --image "$work/reader.112" --start 200 --cassette .prog --dump-state "$work/state" &&
    grep -q '"A":1234,"P":132,' "$work/state" || fail "the reader did not read the tape: $(cat "$work/state")"
"$run" --image "$work/reader.112" --start 200 --dump-state "$work/state" &&
    grep -q '"A":0,"P":131,' "$work/state" || fail "without --cassette a tape was found"
"$run" --image "$work/writer.112" --start 200 >/dev/null && [[ -e cassette.112 ]] ||
    fail "the default tape is not cassette.112"
popd >/dev/null || exit 1

# Errors: status 2 and a one-line message naming the file.
expect_error "missing input file" --image "$echo_image" --input-file "$work/none.txt"
grep -q "none.txt" "$work/stderr" || fail "the missing-input message does not name the file"
expect_error "input twice" --input a --input-file "$work/keys.txt"
expect_error "unwritable text dump" --image "$hello" --start 200 --dump-text "$work/no/dir/text"
grep -q "text" "$work/stderr" || fail "the text-dump message does not name the file"

finish "h112-run teletype"
