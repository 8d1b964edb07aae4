#!/usr/bin/env bash
# Takes the manual's pictures from the real program on an X server of its
# own: the panel after each step of the first program (docs/operating.md),
# the display after the HELLO tape ran (the README's walk-through), and the
# Debugger window on the HELLO program (docs/debugging.md).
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

# The Debugger on the HELLO program (docs/debugging.md): P at 0200, F12, a
# history, a watchpoint on NEXT (0211), a breakpoint on ISZ NEXT (0207); a
# run from the panel, Continue twice, two steps back.
set_register "$panel" P 0200
press "$panel" "REG P"
xdotool key F12
debugger=$(find_window "Debugger")
[[ -n "$debugger" ]] || fail "F12 opened no Debugger window"
wait_until 5 current_line "$debugger" >/dev/null || fail "the Debugger highlights no line"
read -r margin_x line_y line_h <<<"$(current_line "$debugger")"
wait_until 5 has_focus "$debugger" || fail "the Debugger window does not have the keyboard"
keep_history 100000
for field in w g; do  # the watchpoint on NEXT, and the memory view at NEXT
    xdotool key alt+$field && xdotool type --delay $KEY_DELAY_MS 211 && xdotool key Return ||
        fail "xdotool could not type into the field of Alt+${field^^}"
done
set_breakpoint_on_line "$debugger" "$margin_x" $((line_y + 7 * line_h)) "$line_h"
press "$panel" RN/STP START "REG P"
expect_lamp_row "$panel" 00202 "the watchpoint on NEXT, after STA NEXT: P"
focus_debugger "$debugger"
xdotool key F5
expect_lamp_row "$panel" 00207 "the breakpoint on ISZ NEXT: P"
shot "$debugger" debugger-breakpoint.png
xdotool key F5
expect_lamp_row "$panel" 00210 "the watchpoint on NEXT, after ISZ NEXT: P"
xdotool key --delay 200 shift+F10 shift+F10
expect_lamp_row "$panel" 00205 "two steps back, before the PRT: P"
shot "$debugger" debugger-step-back.png
request_close "$panel"
expect_exit 0
