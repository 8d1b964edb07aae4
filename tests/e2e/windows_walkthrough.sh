#!/usr/bin/env bash
# The README's five-minute walk-through, as a new user does it: the program
# library's tapes linked into the working directory (as run.sh does), "hello"
# typed into the Cassette window, LOAD, START: the tape loads at 0200 and P
# stands there; RN/STP, START: the teletype prints HELLO on the display.
# Closing the panel ends the program; the memory image holds the program,
# and a mainmem.112 that was there before the links were made is the one
# the emulator read and wrote (the links never replace it).
#
# Usage: windows_walkthrough.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_walkthrough
command -v import >/dev/null || fail "ImageMagick's import is not installed"

start_xvfb
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image 5 1234 >"$dir/mainmem.112"
"$SOURCE_DIR/tools/link-tapes.sh" "$BUILD_DIR" "$dir" || fail "link-tapes failed"
[[ -L "$dir/hello.112" ]] || fail "no link hello.112 in the working directory"
[[ -L "$dir/hello.map" && -s "$dir/hello.map" ]] || fail "no link hello.map to the tape's debug map"
"$SOURCE_DIR/tools/link-tapes.sh" "$BUILD_DIR" "$dir" || fail "link-tapes failed the second time"
[[ -f "$dir/mainmem.112" && ! -L "$dir/mainmem.112" ]] || fail "mainmem.112 was replaced"

start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
cassette=$(find_window "Cassette")
display=$(find_window "TTY / DG Video Display")
[[ -n "$panel" && -n "$cassette" && -n "$display" ]] || fail "the windows are not all there"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"

type_into_field "$cassette" hello
press "$panel" LOAD START
expect_lamp_row "$panel" 00200 "after loading the tape, P"
press "$panel" RN/STP START
wait_until 10 has_ink "$display" 0 0 60 14 || fail "the display shows nothing after the run"
run_lamp_dark() { ! lamp_lit "$panel" "$RUN_LAMP" 30 14; }
wait_until 10 run_lamp_dark || fail "the run lamp did not go dark: the program did not halt"
sleep 0.3
screenshot "$ARTIFACTS/hello.png"
read -r dx dy <<<"$(client_origin "$display")"
import -window root -crop "480x60+$dx+$dy" +repage "$ARTIFACTS/hello-display.png" 2>/dev/null || true

request_close "$panel"
expect_exit 0
words=$(tr -s ' ' '\n' <"$dir/mainmem.112" | sed '/^$/d')
[[ $(sed -n 6p <<<"$words") == 1234 ]] || fail "word 5 of the image is not the 1234 it held"
[[ $(sed -n $((0200 + 1))p <<<"$words") != 0 ]] || fail "the image does not hold the program at 0200"
note "HELLO printed; the image kept word 5 and holds the program"

echo "PASS: windows_walkthrough"
