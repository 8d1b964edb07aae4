#!/usr/bin/env bash
# Takes the manual's pictures from the real program on an X server of its
# own: the panel after each step of the first program (docs/operating.md),
# the display after the HELLO tape ran (the README's walk-through), and the
# Debugger window on the HELLO program with its labels and source
# (docs/debugging.md).
#
# Usage: tools/screenshots.sh BUILD_DIR [OUT_DIR]   (OUT_DIR: default docs/)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/lib/x_session.sh"
x_session_init "${1:?usage: tools/screenshots.sh BUILD_DIR [OUT_DIR]}" "$here/.." screenshots
out=$(cd "${2:-$here/../docs}" && pwd)
command -v import >/dev/null || fail "ImageMagick's import is not installed"

# shot WINDOW FILE [W H]: the client area of a window (or its top-left W x H).
shot() {
    local id=$1 file=$2 w=${3:-} h=${4:-} x y geometry
    read -r x y <<<"$(client_origin "$id")"
    if [[ -z "$w" ]]; then
        geometry=$(xwininfo -id "$id" | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w "x" h}')
    else
        geometry="${w}x${h}"
    fi
    sleep 0.3
    import -window root -crop "$geometry+$x+$y" +repage "$out/$file" || fail "no picture $file"
    echo "$out/$file"
}

start_xvfb
start_openbox
dir="$SESSION_TMP/work"
mkdir -p "$dir"
"$here/link-tapes.sh" "$BUILD_DIR" "$dir"
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
cassette=$(find_window "Cassette")
display=$(find_window "TTY / DG Video Display")
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"

# The first program: P at 0200, the words deposited, the run, the sum.
set_register "$panel" P 0200
expect_lamp_row "$panel" 00200 "P"
shot "$panel" panel-p-0200.png
press "$panel" STORE
for word in 0605 2206 1207 0000 0000 0003 0004; do
    set_register "$panel" W "$word"
    press "$panel" START
done
press "$panel" STORE
set_register "$panel" P 0200
press "$panel" RN/STP START
sleep 0.5
set_register "$panel" P 0207
press "$panel" FETCH START FETCH "REG W"
expect_lamp_row "$panel" 00007 "the sum in W"
shot "$panel" panel-sum-7.png

# The walk-through: the HELLO tape.
type_into_field "$cassette" hello
press "$panel" LOAD START "REG P"
expect_lamp_row "$panel" 00200 "P after the load"
shot "$cassette" cassette-hello.png
press "$panel" RN/STP START
wait_until 10 has_ink "$display" 0 0 60 14 || fail "HELLO was not printed"
shot "$display" hello.png

# The Debugger on the HELLO program (docs/debugging.md), its names read
# from hello.map beside the tape at the LOAD: P at 0200, F12, a history, a
# breakpoint by label with a condition on a word named by label (PRSTR.LOOP
# when the text pointer PRSTR.P comes to HELLO+2, the third character);
# Continue to it, the call stack, Step out of PRSTR to the word after the
# JMS, and two steps back with the history shown.
set_register "$panel" P 0200
press "$panel" "REG P"
xdotool key F12
debugger=$(find_window "Debugger")
[[ -n "$debugger" ]] || fail "F12 opened no Debugger window"
wait_until 5 current_line "$debugger" >/dev/null || fail "the Debugger highlights no line"
wait_until 5 has_focus "$debugger" || fail "the Debugger window does not have the keyboard"
keep_history 1000
xdotool key alt+w && xdotool type --delay $KEY_DELAY_MS 'PRSTR.LOOP if [PRSTR.P] == HELLO+2' &&
    xdotool key ctrl+Return || fail "xdotool could not type the breakpoint"
xdotool key F5
expect_lamp_row "$panel" 00214 "the breakpoint on PRSTR.LOOP at the third character: P"
shot "$debugger" debugger-breakpoint.png
xdotool key alt+s
shot "$debugger" debugger-call-stack.png
xdotool key shift+F11
expect_lamp_row "$panel" 00202 "out of PRSTR, after the JMS: P"
shot "$debugger" debugger-step-out.png
xdotool key --delay 200 shift+F10 shift+F10 alt+h
expect_lamp_row "$panel" 00215 "two steps back, at the SKNZ before PRSTR returned: P"
shot "$debugger" debugger-step-back.png
request_close "$panel"
expect_exit 0
