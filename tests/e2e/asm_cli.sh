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

# All or none: an output that cannot be written (here a listing named like a
# directory) leaves every other output of the run unwritten, the old files
# as they were and no new file beside them.
mkdir -p "$work/all/listing.d"
echo "old tape" >"$work/all/hi.tape"
echo "old image" >"$work/all/hi.112"
expect_usage "a listing that cannot be written" "listing.d" "$asm" "$work/hi.asm" \
    -o "$work/all/hi.tape" --image "$work/all/hi.112" --listing "$work/all/listing.d" \
    --symbols "$work/all/hi.sym"
[[ "$(cat "$work/all/hi.tape")" == "old tape" ]] || fail "the tape was replaced though the listing failed"
[[ "$(cat "$work/all/hi.112")" == "old image" ]] || fail "the image was replaced though the listing failed"
[[ -e "$work/all/hi.sym" ]] && fail "the symbols were written though the listing failed"
[[ $(ls "$work/all") == $'hi.112\nhi.tape\nlisting.d' ]] || fail "files left beside the old ones: $(ls "$work/all")"
[[ -z $(ls -A "$work/all/listing.d") ]] || fail "a file was left in the listing's directory"
# The same outputs, once they can all be written, are those of hi.asm.
rmdir "$work/all/listing.d"
expect_exit 0 "every output at once" "$asm" "$work/hi.asm" -o "$work/all/hi.tape" \
    --image "$work/all/hi.112" --listing "$work/all/listing.d" --symbols "$work/all/hi.sym"
for f in hi.tape hi.112 hi.sym; do cmp -s "$work/$f" "$work/all/$f" || fail "$f differs"; done
cmp -s "$work/hi.lst" "$work/all/listing.d" || fail "the listing differs"

# --- Errors in the source: status 1, every error, nothing written ----------------------
cat >"$work/bad.asm" <<'EOF'
        *0200
        LDA 0400
        JMP NOWHERE
        SHR 16
EOF
echo "old" >"$work/out.tape"
expect_exit 1 "a source with errors" "$asm" "$work/bad.asm" --no-links -o "$work/out.tape" \
    --image "$work/out.112" --listing "$work/out.lst"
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
grep -qxF "$work/span.asm:4:1: error: the words span 0100-010100, 4097 words, more than the 4096 of a tape" \
    "$work/stderr" || fail "span: $(cat "$work/stderr")"
[[ -e "$work/span.tape" ]] && fail "the tape of a span too long was written"
expect_exit 0 "a long span as an image" "$asm" "$work/span.asm" --image "$work/span.112"

# Nothing assembled makes no tape (a tape holds at least one word), but an image.
printf '; only a comment\n' >"$work/empty.asm"
expect_exit 1 "an empty source with -o" "$asm" "$work/empty.asm" -o "$work/empty.tape"
grep -qxF "$work/empty.asm: error: nothing to write: the source assembles no word, and a tape holds at least one (--image writes a memory image of zeros)" \
    "$work/stderr" || fail "empty: $(cat "$work/stderr")"
[[ -e "$work/empty.tape" ]] && fail "the tape of nothing was written"
expect_exit 0 "an empty source as an image" "$asm" "$work/empty.asm" --image "$work/empty.112"

# --- Links, warnings and what goes to standard output ----------------------------------
cat >"$work/far.asm" <<'EOF'
        *0200
START:  JMP FAR         ; a page away: through a link
        *0400
FAR:    CLA
EOF
link_warning="$work/far.asm:2:13: warning: JMP 0400: on neither page zero nor the current page (0200-0377), reached through a link at 0377"
expect_exit 0 "a link, by default" "$asm" "$work/far.asm" -o "$work/far.tape"
[[ "$(cat "$work/stderr")" == "$link_warning" ]] || fail "the link's warning: $(cat "$work/stderr")"
[[ "$(cat "$work/far.tape")" == " 0  128  129  128  3071 "*" 256  48 " ]] || fail "far tape: $(cat "$work/far.tape")"
expect_exit 0 "a link with --links" "$asm" "$work/far.asm" --links -o "$work/far2.tape"
[[ -s "$work/stderr" ]] && fail "--links still warned: $(cat "$work/stderr")"
cmp -s "$work/far.tape" "$work/far2.tape" || fail "--links gave other words"
expect_exit 1 "a link with --no-links" "$asm" "$work/far.asm" --no-links -o "$work/far3.tape"
grep -qF "far.asm:2:13: error: JMP 0400: the address is neither on page zero" "$work/stderr" ||
    fail "--no-links: $(cat "$work/stderr")"
expect_exit 1 "a warning with --warnings-as-errors" "$asm" "$work/far.asm" --warnings-as-errors \
    -o "$work/far4.tape" --map "$work/far4.map"
[[ "$(cat "$work/stderr")" == "$link_warning" ]] || fail "--warnings-as-errors: $(cat "$work/stderr")"
[[ -e "$work/far3.tape" || -e "$work/far4.tape" || -e "$work/far4.map" ]] && fail "a failed assembly wrote a file"
expect_usage "--links with --no-links" "--no-links" "$asm" "$work/far.asm" --links --no-links

# '-' writes the listing, the symbols and the map to standard output, after the files.
(cd "$work" && "$asm" far.asm --links --listing - --symbols - --map - -o far5.tape >stdout 2>stderr) ||
    fail "outputs to standard output: $(cat "$work/stderr")"
grep -qE '^ +2  00200  5777 +START:  JMP FAR' "$work/stdout" || fail "listing on stdout: $(head -4 "$work/stdout")"
grep -qE '^ +00377  0400 +the link of line 2$' "$work/stdout" || fail "the pool in the listing"
grep -qE '^  FAR +0400 +4 +2$' "$work/stdout" || fail "the cross-reference: $(grep FAR "$work/stdout")"
grep -qx 'START  0200' "$work/stdout" || fail "symbols on stdout"
grep -qF '"format": "h112-map"' "$work/stdout" || fail "the map on stdout"
[[ -e "$work/-" ]] && fail "'-' was written as a file"
[[ -s "$work/far5.tape" ]] || fail "the tape beside the standard output"

# The map is the one the disassembler reads: the program's labels come back.
expect_exit 0 "--map FILE" "$asm" "$work/far.asm" --links --map "$work/far.map" --image "$work/far.112"
expect_exit 0 "dis with the assembler's map" "$dis" "$work/far.112" --map "$work/far.map"
grep -qE '^START: +JMP I L0377' "$work/stdout" || fail "dis --map lost START: $(cat "$work/stdout")"
grep -qE '^FAR: +CLA' "$work/stdout" || fail "dis --map lost FAR: $(cat "$work/stdout")"

# INCLUDE through -I, and -D.
mkdir -p "$work/lib"
printf 'PUTC MACRO CH\n        LDA =CH\n        PRT\n        NOP\n        ENDM\n' >"$work/lib/putc.inc"
cat >"$work/inc.asm" <<'EOF'
        INCLUDE "putc.inc"
        *0200
        IFDEF LOUD
        PUTC 'A' + LOUD
        ENDIF
        HLT
EOF
expect_exit 0 "-I and -D" "$asm" "$work/inc.asm" -I "$work/lib" -D LOUD=1 -o "$work/inc.tape"
[[ "$(tr -s ' ' <"$work/inc.tape")" == " 0 128 128 128 511 2178 128 0 "*" 66 " ]] || fail "inc tape: $(cat "$work/inc.tape")"
expect_exit 1 "an include not found" "$asm" "$work/inc.asm"
grep -qF "$work/inc.asm:1:" "$work/stderr" || fail "missing include: $(cat "$work/stderr")"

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
for word in --listing --symbols --map --links --no-links --warnings-as-errors -I -D TEXT KRD NOP \
    BLOCK PAGE INCLUDE MACRO IFDEF 'LDA I' 'LDA =EXPR' '& 07777' "Exit status"; do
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
"$asm" "$source/programs/src/hello.asm" -I "$source/programs/lib" --image "$work/hello.mem.112" ||
    fail "hello does not assemble"
cat >"$work/hello.map" <<'MAP'
{"format": "h112-map", "version": 1, "files": ["hello.asm", "prstr.inc"],
 "symbols": [{"name": "START", "value": 128, "kind": "label", "file": 0, "line": 7},
             {"name": "HELLO", "value": 131, "kind": "label", "file": 0, "line": 11},
             {"name": "PRSTR", "value": 138, "kind": "label", "file": 1, "line": 10},
             {"name": "PRSTR.LOOP", "value": 140, "kind": "local", "file": 1, "line": 12},
             {"name": "PRSTR.P", "value": 147, "kind": "local", "file": 1, "line": 19}],
 "words": [{"address": 147, "file": 1, "line": 19, "column": 9, "kind": "data"}]}
MAP
expect_exit 0 "dis with a map" "$dis" "$work/hello.mem.112" --map "$work/hello.map"
for line in 'START:  LDA L0377' '        JMS PRSTR' 'HELLO:  TEXT "HELLO"' 'PRSTR:  0000' \
    'PRSTR_LOOP: LDA I PRSTR_P' '        JMP PRSTR_LOOP'; do
    grep -qF "$line" "$work/stdout" || fail "dis --map does not print '$line': $(cat "$work/stdout")"
done
cp "$work/stdout" "$work/hello.dis.asm"
expect_exit 0 "the map's disassembly assembles" "$asm" "$work/hello.dis.asm" --image "$work/hello.again.112"
cmp -s "$work/hello.mem.112" "$work/hello.again.112" || fail "the map's disassembly gives other words"
echo '{"format": "h112-map", "version": 2}' >"$work/v2.map"
expect_usage "dis with a map of another version" "v2.map: version 2" "$dis" "$work/hello.mem.112" --map "$work/v2.map"
expect_usage "dis with a missing map" "none.map" "$dis" "$work/hello.mem.112" --map "$work/none.map"

finish asm_cli
