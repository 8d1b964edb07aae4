#!/usr/bin/env bash
# h112-asm and h112-dis from the outside: the files the assembler writes (or
# leaves alone), its diagnostics and exit statuses, and the disassembler's
# round trip on the images in programs/ and on tapes.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
asm=$build/h112-asm
dis=$build/h112-dis

# expect_exit STATUS WHAT COMMAND...: runs COMMAND, its output left in
# $work/stdout and $work/stderr, and compares the exit status.
expect_exit() {
    local want=$1 what=$2; shift 2
    "$@" >"$work/stdout" 2>"$work/stderr"
    local status=$?
    [[ $status -eq $want ]] || fail "$what: exited $status, expected $want: $(head -3 "$work/stderr")"
}

# expect_usage WHAT NAME COMMAND...: status 2 and a one-line message that
# names NAME (when NAME is not empty).
expect_usage() {
    local what=$1 name=$2; shift 2
    expect_exit 2 "$what" "$@"
    [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "$what: message is not one line: $(cat "$work/stderr")"
    [[ -z "$name" ]] || grep -qF -- "$name" "$work/stderr" || fail "$what: message does not name $name"
}

# The words of a word file, one a line.
words_of() { tr -s ' \n' '\n\n' <"$1" | sed '/^$/d'; }

# --- Assembling: every output, and what they hold -----------------------------------
cat >"$work/hi.asm" <<'EOF'
; Prints HI on the teletype and halts.
        *0200
START:  LDA I PTR       ; the next character
        PRT
        JMP .-1
        ISZ PTR
        ISZ COUNT
        JMP START
        HLT
PTR:    MSG
COUNT:  -2
MSG:    TEXT "HI"
EOF
expect_exit 0 "assembling hi.asm" "$asm" "$work/hi.asm" -o "$work/hi.tape" --image "$work/hi.112" \
    --listing "$work/hi.lst" --symbols "$work/hi.sym"
[[ -s "$work/stderr" ]] && fail "a clean assembly reported: $(cat "$work/stderr")"
tape=" 0  128  11  128  2439  2178  897  1671  1672  896  0  137  -2  72  73 "
[[ "$(cat "$work/hi.tape")" == "$tape" ]] || fail "tape is '$(cat "$work/hi.tape")', expected '$tape'"
[[ $(words_of "$work/hi.112" | wc -l) -eq 8192 ]] || fail "the memory image does not hold 8192 words"
[[ $(words_of "$work/hi.112" | sed -n "$((0200 + 1))p") == 2439 ]] || fail "word 0200 of the image is wrong"
[[ $(head -c 6 "$work/hi.112") == " 0  0 " ]] || fail "the image's unassembled words are not 0"
grep -qE '^ +3  00200  4607 +START:  LDA I PTR' "$work/hi.lst" || fail "listing line 3: $(sed -n 4p "$work/hi.lst")"
grep -qE '^ +12  00211  0110 +MSG:' "$work/hi.lst" && grep -qE '^ +00212  0111$' "$work/hi.lst" ||
    fail "listing of the text: $(tail -2 "$work/hi.lst")"
[[ "$(cat "$work/hi.sym")" == $'COUNT  0210\nMSG    0211\nPTR    0207\nSTART  0200' ]] ||
    fail "symbols: $(cat "$work/hi.sym")"
# The image runs on the machine.
output=$("$build/h112-run" --image "$work/hi.112" --start 200) || fail "h112-run of the image failed"
[[ "$output" == "HI" ]] || fail "the program printed '$output', expected HI"

# Upper-bank code gives a tape that records the bank.
printf '*010200\nX: JMP X\n' >"$work/upper.asm"
expect_exit 0 "assembling upper.asm" "$asm" "$work/upper.asm" -o "$work/upper.tape"
[[ "$(cat "$work/upper.tape")" == " 1  128  1  128  896 " ]] || fail "upper tape: $(cat "$work/upper.tape")"

# --- Errors in the source: status 1, every error, nothing written ----------------------
cat >"$work/bad.asm" <<'EOF'
        *0200
        LDA 0400
        JMP NOWHERE
        SHR 16
EOF
echo "old" >"$work/out.tape"
expect_exit 1 "a source with errors" "$asm" "$work/bad.asm" -o "$work/out.tape" --image "$work/out.112" \
    --listing "$work/out.lst"
[[ $(wc -l <"$work/stderr") -eq 3 ]] || fail "expected 3 errors: $(cat "$work/stderr")"
grep -qxF "$work/bad.asm:2:13: error: LDA 0400: the address is neither on page zero (0000-0177) nor on the current page (0200-0377) of the word after the instruction" \
    "$work/stderr" || fail "the page error: $(head -1 "$work/stderr")"
grep -qxF "$work/bad.asm:3:13: error: 'NOWHERE' is not defined" "$work/stderr" || fail "the undefined name"
grep -qxF "$work/bad.asm:4:13: error: SHR 16: the count must be 0 to 15" "$work/stderr" || fail "the count"
[[ "$(cat "$work/out.tape")" == "old" ]] || fail "a failed assembly changed the tape"
[[ -e "$work/out.112" || -e "$work/out.lst" ]] && fail "a failed assembly wrote a file"
ls "$work" | grep -q '\.tmp' && fail "a temporary file was left behind"

# More than 4096 words do not fit on a tape, but in a memory image.
printf '*0100\n1\n*010100\n1\n' >"$work/span.asm"
expect_exit 1 "a span too long for a tape" "$asm" "$work/span.asm" -o "$work/span.tape"
grep -qF "span.asm: error: the words span 0100-010100" "$work/stderr" || fail "span: $(cat "$work/stderr")"
[[ -e "$work/span.tape" ]] && fail "the tape of a span too long was written"
expect_exit 0 "a long span as an image" "$asm" "$work/span.asm" --image "$work/span.112"

# Junk: binary bytes are reported at their line, never a crash or a hang.
head -c 20000 /dev/urandom >"$work/junk.bin"
printf 'CLA\n\0' >>"$work/junk.bin"
expect_exit 1 "binary junk" timeout 20 "$asm" "$work/junk.bin" -o "$work/junk.tape"
grep -qE "^$work/junk.bin:[0-9]+:[0-9]+: error: " "$work/stderr" || fail "junk: $(head -1 "$work/stderr")"
tr -d '\000' <"$work/junk.bin" >"$work/junk2.bin"
expect_exit 1 "binary junk without NULs" timeout 20 "$asm" "$work/junk2.bin"

# --- Usage and file errors: status 2 and one line naming the file -----------------------
expect_usage "no source" "" "$asm"
expect_usage "missing source" "none.asm" "$asm" "$work/none.asm"
expect_usage "source is a directory" "$work" "$asm" "$work"
expect_usage "unknown option" "--fast" "$asm" "$work/hi.asm" --fast
expect_usage "empty output name" "-o" "$asm" "$work/hi.asm" -o ""
expect_usage "output over the source" "hi.asm" "$asm" "$work/hi.asm" -o "$work/hi.asm"
expect_usage "two outputs, one file" "x.112" "$asm" "$work/hi.asm" -o "$work/x.112" --image "$work/./x.112"
expect_usage "unwritable output" "x.tape" "$asm" "$work/hi.asm" -o "$work/no/such/dir/x.tape"
truncate -s 17M "$work/huge.asm"
expect_usage "a source over the limit" "huge.asm" "$asm" "$work/huge.asm"
"$asm" --help >"$work/help" || fail "--help failed"
for word in --listing --symbols TEXT KRD 'LDA I' "Exit status"; do
    grep -qF -- "$word" "$work/help" || fail "--help does not mention $word"
done

# --- The disassembler's round trip ---------------------------------------------------------
# Every image in programs/ comes back word for word (compared in the form
# h112-run writes, which normalises the hand-written files).
for image in "$source"/programs/*.112; do
    name=$(basename "$image" .112)
    expect_exit 0 "disassembling $name" "$dis" "$image"
    cp "$work/stdout" "$work/$name.asm"
    expect_exit 0 "assembling $name again" "$asm" "$work/$name.asm" --image "$work/$name.again.112"
    [[ -s "$work/stderr" ]] && fail "$name: the disassembly reported: $(head -3 "$work/stderr")"
    "$build/h112-run" --image "$image" --max-steps 0 --dump-memory "$work/$name.norm.112"
    cmp -s "$work/$name.norm.112" "$work/$name.again.112" || fail "$name: the round trip changed words"
done

# A tape goes back to its own addresses, in either bank, and keeps its span
# when its first and last words are 0.
printf '*0300\n0\n5\n0\n' >"$work/ends.asm"
expect_exit 0 "assembling ends.asm" "$asm" "$work/ends.asm" -o "$work/ends.tape"
for name in hi upper ends; do
    expect_exit 0 "disassembling the tape $name" "$dis" --tape "$work/$name.tape"
    cp "$work/stdout" "$work/$name.dis.asm"
    expect_exit 0 "assembling the tape's $name" "$asm" "$work/$name.dis.asm" -o "$work/$name.again.tape"
    cmp -s "$work/$name.tape" "$work/$name.again.tape" || fail "$name: the tape's round trip changed it"
done
grep -q '^\*010200$' "$work/upper.dis.asm" || fail "the upper tape is not placed at 010200"

# A range prints only its words.
expect_exit 0 "a range" "$dis" "$work/hi.112" --from 201 --to 202
grep -q '; 00201 4202' "$work/stdout" && grep -q '; 00202 1601' "$work/stdout" || fail "range: $(cat "$work/stdout")"
grep -qE '; 00(200|203)' "$work/stdout" && fail "the range printed words outside it"

expect_usage "dis without a file" "" "$dis"
expect_usage "dis of a missing file" "none.112" "$dis" "$work/none.112"
expect_usage "dis of a directory" "$work" "$dis" "$work"
expect_usage "dis of a device" "/dev/zero" "$dis" /dev/zero
expect_usage "dis of a file over the limit" "huge.asm" "$dis" "$work/huge.asm"
expect_usage "--from not octal" "--from" "$dis" "$work/hi.112" --from 8
expect_usage "--to beyond memory" "--to" "$dis" "$work/hi.112" --to 20000
expect_usage "--from above --to" "--from" "$dis" "$work/hi.112" --from 300 --to 200
"$dis" --help | grep -qF -- "--tape" || fail "h112-dis --help does not list --tape"

# A debug map gives the program's own labels; the source still assembles to
# the same words.
"$asm" "$source/programs/src/hello.asm" --image "$work/hello.mem.112" || fail "hello does not assemble"
cat >"$work/hello.map" <<'MAP'
{"format": "h112-map", "version": 1, "files": ["hello.asm"],
 "symbols": [{"name": "START", "value": 128, "kind": "label", "file": 0, "line": 3},
             {"name": "LOOP", "value": 130, "kind": "label", "file": 0, "line": 5},
             {"name": "NEXT", "value": 137, "kind": "label", "file": 0, "line": 12},
             {"name": "HELLO", "value": 139, "kind": "label", "file": 0, "line": 14}],
 "words": [{"address": 137, "file": 0, "line": 12, "column": 9, "kind": "data"}]}
MAP
expect_exit 0 "dis with a map" "$dis" "$work/hello.mem.112" --map "$work/hello.map"
for line in 'START:  LDA L0212' 'LOOP:   LDA I NEXT' 'NEXT:   0000' 'HELLO:  TEXT "HELLO"' '        JMP LOOP'; do
    grep -qF "$line" "$work/stdout" || fail "dis --map does not print '$line': $(cat "$work/stdout")"
done
cp "$work/stdout" "$work/hello.dis.asm"
expect_exit 0 "the map's disassembly assembles" "$asm" "$work/hello.dis.asm" --image "$work/hello.again.112"
cmp -s "$work/hello.mem.112" "$work/hello.again.112" || fail "the map's disassembly gives other words"
echo '{"format": "h112-map", "version": 2}' >"$work/v2.map"
expect_usage "dis with a map of another version" "v2.map: version 2" "$dis" "$work/hello.mem.112" --map "$work/v2.map"
expect_usage "dis with a missing map" "none.map" "$dis" "$work/hello.mem.112" --map "$work/none.map"

finish asm_cli
