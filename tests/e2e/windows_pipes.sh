#!/usr/bin/env bash
# A program's tape written into a FIFO by the windowed program, under Xvfb.
# Memory holds a program that writes 8 x 4096 numbers onto the tape (about
# 190 KB, more than a pipe holds), closes it and halts; 0777 is deposited
# at 06000 from the panel before each run. The tape is t.112, a FIFO.
#
# A reader that reads 20 bytes and quits: the write that finds it gone
# fails as on a full disk (before, SIGPIPE ended the program, nothing
# saved), the run goes on to its HLT, and the program keeps running; a
# close then saves the image with the deposited word, status 0.
# A reader that stops reading: the write waits for room without holding
# the windows (before, the program froze for ever). RN/STP stops the run
# (the run lamp goes dark), REG A answers (its lamp lights), and a close
# saves the image, status 0. Again with a close during the wait: it gives
# up the tape, the run goes on to its HLT, and the program ends, status 0.
# A panel SAVE that finds the pipe full: RN/STP gives it up, the failed
# save's box says so, and a close saves the image.
#
# Usage: windows_pipes.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/x_session.sh"
source "$here/lib/faults.sh"
x_session_init "$1" "$2" windows_pipes
command -v import >/dev/null || fail "ImageMagick's import is not installed"

readonly LAMP_W=30 LAMP_H=14
run_lamp_lit() { lamp_lit "$1" "$RUN_LAMP" $LAMP_W $LAMP_H; }
run_lamp_dark() { ! lamp_lit "$1" "$RUN_LAMP" $LAMP_W $LAMP_H; }

faults_tape_program "$BUILD_DIR/h112-asm" "$SESSION_TMP" || fail "the tape program does not assemble"
start_xvfb
start_openbox
dir="$SESSION_TMP/work"
reader=

# Starts the program on DIR/mainmem.112 with the FIFO DIR/t.112 as its
# tape: names the tape t and deposits the word 0777 at 06000.
start_on_fifo() {
    mkfifo "$dir/t.112"
    start_h112 "$dir"
    panel=$(find_window "Honeywell H-112")
    cassette=$(find_window "Cassette")
    [[ -n "$panel" && -n "$cassette" ]] || fail "no PanelWindow or no CassetteWindow"
    wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
    type_into_field "$cassette" t
    set_register "$panel" P 6000
    press "$panel" STORE
    set_register "$panel" W 0777
    press "$panel" START STORE
}

# Starts the program on the tape program, names the tape t, deposits the
# word and starts the run at 0200 with the FIFO's reader begun by `reading`.
start_writing() {
    local reading=$1
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$SESSION_TMP/many.mem.112" "$dir/mainmem.112"
    start_on_fifo
    set_register "$panel" P 0200
    $reading
    reader=$!
    faults_wait_reader "$reader"
    press "$panel" RN/STP START
}

# The image saved holds the deposited word, among 8192 numbers.
expect_deposit_saved() {
    local what=$1 numbers deposit
    read -r numbers deposit <<<"$(awk '{ n += NF; for (i = 1; i <= NF; i++) if (n - NF + i == 3073) d = $i }
                                      END { print n, d }' "$dir/mainmem.112")"
    [[ "$numbers" == 8192 && "$deposit" == 511 ]] ||
        fail "$what: the image holds $numbers numbers, word 06000 is '$deposit', not 511"
    note "$what: status 0, the image saved with the deposited word"
}

stop_reader() {
    [[ -n "$reader" ]] && kill "$reader" 2>/dev/null && wait "$reader" 2>/dev/null
    reader=
}
trap 'stop_reader; x_session_cleanup' EXIT

quitting_reader() { head -c 20 "$dir/t.112" >"$SESSION_TMP/read" & }
stalled_reader() { sleep 600 <"$dir/t.112" & }

# The reader quits.
start_writing quitting_reader
wait_until 10 run_lamp_dark "$panel" || fail "the run did not reach its HLT after the reader quit"
wait "$reader"
sleep 0.5
h112_running || fail "the program ended when the tape's reader quit"
[[ "$(stat -c %s "$SESSION_TMP/read")" == 20 ]] || fail "the reader got no 20 bytes"
note "the reader quit: the run went on to its HLT, the program runs"
request_close "$panel"
expect_exit 0
expect_deposit_saved "a reader that quit, then a close"

# The reader stops reading: RN/STP, REG A and a close answer.
start_writing stalled_reader
wait_until 5 run_lamp_lit "$panel" || fail "START did not light the run lamp"
sleep 1
h112_running || fail "the program ended while the pipe was full"
press "$panel" RN/STP
wait_until 5 run_lamp_dark "$panel" || fail "RN/STP did not stop a run whose tape waits"
press "$panel" "REG A"
wait_until 5 lamp_lit "$panel" "$REG_A_LAMP" || fail "REG A did not answer"
screenshot "$ARTIFACTS/stopped.png"
note "a full pipe: RN/STP stopped the run, REG A answered"
request_close "$panel"
expect_exit 0
expect_deposit_saved "a reader that stopped reading, RN/STP, then a close"
stop_reader

# A close during the wait gives the tape up; the run ends at its HLT.
start_writing stalled_reader
wait_until 5 run_lamp_lit "$panel" || fail "START did not light the run lamp"
sleep 1
request_close "$panel"
expect_exit 0
expect_deposit_saved "a reader that stopped reading, a close during the wait"
stop_reader

# A panel SAVE into the FIFO that nobody reads: the first save of a bank
# of large numbers (about 50 KB) goes into the pipe, the second finds it
# full and waits; RN/STP gives it up, and the failed save's box says so.
# Escape goes back to the machine, and a close saves the image.
rm -rf "$dir" && mkdir -p "$dir"
awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", -2147483648 + 7 * i }' >"$dir/mainmem.112"
awk '{ for (i = 1; i <= NF; i++) printf " %d ", (i == 3073 ? 511 : $i) }' \
    "$dir/mainmem.112" >"$SESSION_TMP/expected"
start_on_fifo
stalled_reader
reader=$!
faults_wait_reader "$reader"
set_register "$panel" P 0
press "$panel" STORE LOAD START
set_register "$panel" P 0
press "$panel" STORE LOAD START
sleep 1
h112_running || fail "the program ended while a save waited"
[[ -z "$(xdotool search --onlyvisible --name '^H-112$' 2>/dev/null)" ]] ||
    fail "a failure box before RN/STP"
press "$panel" RN/STP
box=$(find_window "H-112")
[[ -n "$box" ]] || fail "no failure box after RN/STP gave the save up"
screenshot "$ARTIFACTS/save-given-up.png"
xdotool windowactivate --sync "$box" key Escape || fail "xdotool could not press Escape"
note "a panel save into a full pipe: RN/STP gave it up, the box said so"
request_close "$panel"
expect_exit 0
expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
note "then a close: status 0, the image saved with the deposited word"
stop_reader

echo "PASS: windows_pipes"
