#!/usr/bin/env bash
# The teletype of the windowed program, typed on as an operator would. The
# memory image holds programs/echo_record.112: from 0200 it reads keys
# (device 01, which echoes each on the printer), keeps each at the next word
# from 0300 on, and halts after Enter.
#
# First run: P set to 0200 on the panel, RN/STP, START; a click into the
# DisplayWindow gives it the keyboard; "hello" and Enter are echoed on the
# first line, under the blue banner "*** TTY MODE ***", and the run halts.
# Second run, from 0200 again: keys typed while RN/STP holds the focus are
# lost; after START and REG A, which hand the focus back to the PanelWindow,
# "world" and Enter reach the teletype and are echoed on the second line.
# Closing the DisplayWindow ends the program with status 0, and the memory
# image keeps exactly the keys the program read.
#
# Usage: windows_teletype.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_teletype
command -v import >/dev/null || fail "ImageMagick's import is not installed"

run_lamp_lit() { lamp_lit "$1" "$RUN_LAMP" 30 14; }
not() { ! "$@"; }

# The first and second text lines of the DisplayWindow, where the echo of
# five capitals stands.
line_inked() { has_ink "$display" 0 $((15 * $1)) 60 14; }

# Whether the banner's box at (400, 299) holds a blue pixel: blue high, red
# and green low (the edges of the glyphs are blended with the white).
banner_blue() {
    local ox oy
    read -r ox oy <<<"$(client_origin "$display")"
    timeout 20 import -window root -crop "130x14+$((ox + 400))+$((oy + 299))" +repage -depth 8 txt:- |
        awk 'match($0, /\(([0-9]+),([0-9]+),([0-9]+)/) {
                 split(substr($0, RSTART + 1, RLENGTH - 1), c, ",")
                 if (c[3] >= 200 && c[1] <= 80 && c[2] <= 80) found = 1
             }
             END { exit !found }'
}

# Starts the program at 0200 and waits until it runs.
run_from_0200() {
    set_register "$panel" P 0200
    press "$panel" RN/STP START
    wait_until 5 run_lamp_lit "$panel" || fail "START did not light the run lamp"
}

type_line() {
    xdotool type --delay $KEY_DELAY_MS "$1" || fail "xdotool could not type '$1'"
    xdotool key --delay $KEY_DELAY_MS Return || fail "xdotool could not press Enter"
}

start_xvfb
dir="$SESSION_TMP/work"
mkdir -p "$dir"
cp "$SOURCE_DIR/programs/echo_record.112" "$dir/mainmem.112" || fail "no programs/echo_record.112"
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
display=$(find_window "TTY / DG Video Display")
[[ -n "$panel" && -n "$display" ]] || fail "no PanelWindow or no DisplayWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
line_inked 0 && fail "the DisplayWindow shows text before anything was printed"
banner_blue && fail "the TTY banner shows before anything was printed"

# First run: the keys go to the DisplayWindow. The bit button "1", which
# changes nothing during a run, takes the focus from the PanelWindow, so
# only the click into the DisplayWindow can bring the keys to the teletype.
run_from_0200
press "$panel" 1
click_in "$display" 400 150
wait_until 5 has_focus "$display" || fail "a click into the DisplayWindow did not give it the keyboard"
type_line hello
wait_until 10 not run_lamp_lit "$panel" || fail "the program did not halt after hello and Enter"
wait_until 5 line_inked 0 || fail "the echo of hello is not on the first line"
screenshot "$ARTIFACTS/hello.png"
banner_blue || fail "no blue pixel in the TTY banner at (400, 299)"
line_inked 1 && fail "the second line shows text after one line was typed"
note "typed into the DisplayWindow: echoed on the first line, blue banner, halted"

# Second run: RN/STP keeps the focus on its button, and what is typed then
# is lost; START and REG A give the keyboard back to the PanelWindow.
set_register "$panel" P 0200
press "$panel" RN/STP
xdotool type --delay $KEY_DELAY_MS lost
press "$panel" START
wait_until 5 run_lamp_lit "$panel" || fail "START did not light the run lamp"
press "$panel" "REG A"
wait_until 5 has_focus "$panel" || fail "REG A did not give the keyboard back to the PanelWindow"
type_line world
wait_until 10 not run_lamp_lit "$panel" || fail "the program did not halt after world and Enter"
wait_until 5 line_inked 1 || fail "the echo of world is not on the second line"
screenshot "$ARTIFACTS/world.png"
note "typed with the PanelWindow focused: echoed on the second line, halted"

h112_running || fail "h112 ended before the close request"
request_close "$display"
expect_exit 0

# The program as it was, its pointer moved on by twelve keys, and the keys
# read with the bit 0200 set: H E L L O, carriage return, W O R L D,
# carriage return.
memory_image_of >"$SESSION_TMP/expected" <<'EOF'
0200  2049 896 2696 1672 1161 130 896 0 204 3955
0300  200 197 204 204 207 141 215 207 210 204 196 141
EOF
expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
note "closed the DisplayWindow: status 0; memory keeps HELLO and WORLD, nothing of lost"

echo "PASS: windows_teletype"
