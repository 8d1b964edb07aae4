#!/usr/bin/env bash
# The program library from the outside: every program in programs/src
# assembles (the build made its tape and image), disassembles and assembles
# again to the same words, and runs under h112-run to the output a person
# would see, with --input for what a person would type.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
asm=$build/h112-asm
dis=$build/h112-dis
images=$build/programs
tapes=$build/tapes

# expect_output NAME START STATUS WANTED [ARGS...]: runs the image of the
# program NAME from the octal START and compares the exit status and all it
# printed.
expect_output() {
    local name=$1 start=$2 want_status=$3 want=$4; shift 4
    (cd "$work" && "$run" --image "$images/$name.mem.112" --start "$start" "$@") \
        >"$work/out" 2>"$work/stderr"
    local status=$?
    local got; got=$(cat "$work/out"; echo x); got=${got%x}
    [[ $status -eq $want_status ]] || fail "$name exited $status, expected $want_status: $(cat "$work/stderr")"
    [[ "$got" == "$want" ]] || fail "$name printed $(printf %q "$got"), expected $(printf %q "$want")"
}

# Every program: its tape, image and debug map were built, and the round
# trip through the disassembler, with the map and without, gives back the
# image word for word.
for source_file in "$source"/programs/src/*.asm; do
    name=$(basename "$source_file" .asm)
    [[ -s "$tapes/$name.112" ]] || fail "$name: no tape $tapes/$name.112"
    [[ -s "$images/$name.mem.112" ]] || fail "$name: no image"
    if ! "$dis" "$images/$name.mem.112" >"$work/$name.dis.asm" 2>"$work/stderr"; then
        fail "$name: h112-dis failed: $(cat "$work/stderr")"
        continue
    fi
    if ! "$asm" "$work/$name.dis.asm" --image "$work/$name.again.112" 2>"$work/stderr"; then
        fail "$name: the disassembly does not assemble: $(head -3 "$work/stderr")"
        continue
    fi
    cmp -s "$images/$name.mem.112" "$work/$name.again.112" ||
        fail "$name: assembled, disassembled and assembled again, the words differ"
    # The tape round trip too: disassembled as a tape, it assembles to the same tape.
    "$dis" --tape "$tapes/$name.112" >"$work/$name.tape.asm" 2>"$work/stderr" ||
        fail "$name: h112-dis --tape failed: $(cat "$work/stderr")"
    "$asm" "$work/$name.tape.asm" -o "$work/$name.tape.112" 2>"$work/stderr" ||
        fail "$name: the tape's disassembly does not assemble: $(head -3 "$work/stderr")"
    cmp -s "$tapes/$name.112" "$work/$name.tape.112" ||
        fail "$name: the tape differs after the round trip"
    # With the program's debug map (built beside the image and the tape):
    # its own labels, and still the same words.
    cmp -s "$images/$name.map" "$tapes/$name.map" || fail "$name: no debug map beside both the image and the tape"
    if ! "$dis" "$images/$name.mem.112" --map "$images/$name.map" >"$work/$name.map.asm" 2>"$work/stderr"; then
        fail "$name: h112-dis --map failed: $(cat "$work/stderr")"
        continue
    fi
    grep -qE '^START: ' "$work/$name.map.asm" || fail "$name: the disassembly with the map names no START"
    "$asm" "$work/$name.map.asm" --image "$work/$name.map.112" 2>"$work/stderr" ||
        fail "$name: the disassembly with the map does not assemble: $(head -3 "$work/stderr")"
    cmp -s "$images/$name.mem.112" "$work/$name.map.112" ||
        fail "$name: disassembled with its map and assembled again, the words differ"
done

expect_output hello 200 0 $'HELLO\n'
expect_output echo 200 0 $'HELLO, H-112\n' --input $'Hello, h-112\n'
expect_output upper 10200 0 $'UPPER BANK\n'

# The display: its first rows as --dump-text shows them.
expect_output display 200 0 "" --dump-text "$work/screen.txt"
stars=$(printf '%64s' '' | tr ' ' '*')
[[ "$(sed -n 1p "$work/screen.txt")" == "H-112 VIDEO DISPLAY" ]] ||
    fail "display: row 1 is '$(sed -n 1p "$work/screen.txt")'"
[[ "$(sed -n 2p "$work/screen.txt")" == "$stars" ]] || fail "display: row 2 is '$(sed -n 2p "$work/screen.txt")'"
[[ "$(sed -n 3p "$work/screen.txt")" == "READY" ]] || fail "display: row 3 is '$(sed -n 3p "$work/screen.txt")'"

# The tapes: TAPEWRITE writes the squares, TAPEREAD reads them back; with no
# tape, TAPEREAD says so.
expect_output taperead 200 0 $'NO TAPE\n' --cassette squares
expect_output tapewrite 200 0 $'DONE\n' --cassette squares
[[ "$(cat "$work/squares.112")" == " 1  4  9  16  25  36  49  64  81  100 " ]] ||
    fail "tapewrite: squares.112 holds '$(cat "$work/squares.112")'"
expect_output taperead 200 0 $'COUNT 0012 SUM 0601\n' --cassette squares

# The monitor: a deposit, then an examination of the word deposited.
expect_output monitor 200 0 $'H-112 MONITOR\n*100/0000 1234\n*100/1234 \n*Q\n' \
    --input $'100/1234\n100/\nQ'
expect_output monitor 200 0 $'H-112 MONITOR\n*X?\n*Q\n' --input 'XQ'

# The game: the first key comes at once under h112-run, so the number is 1.
expect_output guess 200 0 \
    $'GUESS MY NUMBER, 0 TO 7. PRESS A KEY.\nX\n? 4 LOWER\n? 0 HIGHER\n? 1 RIGHT IN 3 TRIES\n' \
    --input 'X401'

finish programs
