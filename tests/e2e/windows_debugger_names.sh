#!/usr/bin/env bash
# The Debugger window with a program's debug map, used as an operator would.
# h112 --map with a map that is not there ends at once with status 2 and
# says why. Then the HELLO tape, with hello.map beside it, is LOADed from the
# panel; F12 opens the Debugger, which has read the map. Alt+W and Ctrl+Enter
# set a breakpoint by label with a condition on a word named by label:
# PRSTR.LOOP if [PRSTR.P] == HELLO+2, the loop of the printing subroutine
# when it comes to the third character. F5 runs to it: P is 00214 on the
# panel, and the display shows HE. Shift+F11 steps out of PRSTR: P is 00202,
# START+2, the word after the JMS, and HELLO is printed whole. Started again
# with --map hello.map and HELLO's memory image, the window has the names
# from the start: a breakpoint on PRSTR.LOOP stops a run from the panel.
#
# Usage: windows_debugger_names.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_debugger_names
command -v import >/dev/null || fail "ImageMagick's import is not installed"

start_xvfb
start_openbox
dir="$SESSION_TMP/work"
mkdir -p "$dir"
"$SOURCE_DIR/tools/link-tapes.sh" "$BUILD_DIR" "$dir"
[[ -e "$dir/hello.map" ]] || fail "the build made no hello.map beside hello.112"

start_h112 "$dir" --map nosuch.map
expect_exit 2
grep -qF "h112: --map: nosuch.map: " "$H112_LOG" || fail "--map nosuch.map: $(cat "$H112_LOG")"
note "--map with a missing map: status 2, $(head -1 "$H112_LOG")"

start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
cassette=$(find_window "Cassette")
display=$(find_window "TTY / DG Video Display")
[[ -n "$panel" && -n "$cassette" && -n "$display" ]] || fail "the machine's windows did not open"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
type_into_field "$cassette" hello
press "$panel" LOAD START "REG P"
expect_lamp_row "$panel" 00200 "P after the LOAD of hello"

wait_until 5 has_focus "$panel" || fail "the PanelWindow does not have the keyboard"
xdotool key F12
debugger=$(find_window "Debugger")
[[ -n "$debugger" ]] || fail "F12 in the PanelWindow opened no Debugger window"
wait_until 5 has_focus "$debugger" || fail "the Debugger window does not have the keyboard"
xdotool key alt+w && xdotool type --delay $KEY_DELAY_MS 'PRSTR.LOOP if [PRSTR.P] == HELLO+2' &&
    xdotool key ctrl+Return || fail "xdotool could not type the breakpoint"
xdotool key F5 || fail "xdotool could not press F5"
expect_lamp_row "$panel" 00214 "the breakpoint on PRSTR.LOOP at the third character: P"
screenshot "$ARTIFACTS/at-breakpoint.png"

xdotool key shift+F11 || fail "xdotool could not press Shift+F11"
expect_lamp_row "$panel" 00202 "out of PRSTR, after the JMS: P"
wait_until 10 has_ink "$display" 0 0 60 14 || fail "HELLO was not printed"
screenshot "$ARTIFACTS/stepped-out.png"

request_close "$panel"
expect_exit 0

# The same names from --map at start-up, the program in the memory image:
# a breakpoint by label stops a run from the panel there.
cp "$BUILD_DIR/programs/hello.mem.112" "$dir/mainmem.112"
start_h112 "$dir" --map hello.map --debugger
panel=$(find_window "Honeywell H-112")
debugger=$(find_window "Debugger")
[[ -n "$panel" && -n "$debugger" ]] || fail "--map --debugger: the windows did not open"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
set_register "$panel" P 0200
focus_debugger "$debugger"
xdotool key alt+w && xdotool type --delay $KEY_DELAY_MS 'PRSTR.LOOP' && xdotool key ctrl+Return ||
    fail "xdotool could not type the breakpoint"
press "$panel" RN/STP START "REG P"
expect_lamp_row "$panel" 00214 "--map: the panel's run stopped at PRSTR.LOOP: P"
request_close "$panel"
expect_exit 0
echo "PASS: windows_debugger_names"
