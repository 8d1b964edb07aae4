#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT (kill, a logout or a closed terminal, Ctrl-C)
# sent to the windowed program under Xvfb end it as a Close that also stops
# the run: the memory image is saved with a word deposited from the panel
# (0777 at 06000), and the program ends with status 0 (before: 143, 129 and
# 130, the word lost).
#
# Each signal during a run of a loop without end (SIGTERM sent twice in a
# row: the second one while the first is handled loses nothing either);
# SIGINT again inside the printer delay (a program that prints for ever at
# "1 Slower", 60 ms a character); SIGHUP again while a program waits for a
# key (ECHO, sleeping in its key wait).
#
# Usage: windows_signals.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_signals
command -v import >/dev/null || fail "ImageMagick's import is not installed"

readonly LAMP_W=30 LAMP_H=14
run_lamp_lit() { lamp_lit "$1" "$RUN_LAMP" $LAMP_W $LAMP_H; }

# The programs, each from 0200.
assemble() {
    local name=$1
    cat >"$SESSION_TMP/$name.asm"
    "$BUILD_DIR/h112-asm" "$SESSION_TMP/$name.asm" --image "$SESSION_TMP/$name.mem.112" ||
        fail "$name does not assemble"
}
assemble loop <<'EOF'
        *0200
START:  JMP START
EOF
assemble printer <<'EOF'
        *0200
START:  LDA LETTER
        PRT
        JMP .-1
        JMP START+1
LETTER: 0301
EOF
cp "$BUILD_DIR/programs/echo.mem.112" "$SESSION_TMP/echo.mem.112" || fail "no ECHO program"

start_xvfb
start_openbox
dir="$SESSION_TMP/work"

# One life of the program: `image` in mainmem.112, the word deposited, the
# speed chosen (a Speed menu item, or "" for the standard speed), a run
# from 0200, and `signal` sent (twice with "twice") once the run lamp is
# lit and `settle` seconds have passed.
signal_during_run() {
    local what=$1 image=$2 speed=$3 signal=$4 settle=$5 times=${6:-once}
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$SESSION_TMP/$image.mem.112" "$dir/mainmem.112"
    awk '{ for (i = 1; i <= NF; i++) printf " %d ", (i == 3073 ? 511 : $i) }' \
        "$dir/mainmem.112" >"$SESSION_TMP/expected"
    start_h112 "$dir"
    local panel menu
    panel=$(find_window "Honeywell H-112")
    menu=$(find_window "*** Honeywell Corvane ***")
    [[ -n "$panel" && -n "$menu" ]] || fail "$what: no PanelWindow or no MenuWindow"
    wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "$what: the REG P lamp is not lit at start-up"
    [[ -n "$speed" ]] && pick_menu_item "$menu" 110 "$speed"
    set_register "$panel" P 6000
    press "$panel" STORE
    set_register "$panel" W 0777
    press "$panel" START STORE
    set_register "$panel" P 0200
    press "$panel" RN/STP START
    wait_until 5 run_lamp_lit "$panel" || fail "$what: START did not light the run lamp"
    sleep "$settle"
    h112_running || fail "$what: the program ended before the signal"
    kill "-$signal" "$H112_PID"
    [[ "$times" == twice ]] && kill "-$signal" "$H112_PID"
    expect_exit 0
    expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
    note "$what: SIG$signal $times, status 0, the deposited word saved"
}

signal_during_run "a run" loop "" TERM 0.3 twice
signal_during_run "a run" loop "" HUP 0.3
signal_during_run "a run" loop "" INT 0.3
signal_during_run "the printer delay" printer 2 INT 0.5  # Speed, 1 Slower
signal_during_run "the key wait" echo "" HUP 0.5

echo "PASS: windows_signals"
