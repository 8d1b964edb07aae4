#!/usr/bin/env bash
# The Debugger window, used as an operator would. Memory holds a loop that
# adds the word at 0210 twice into A and stores the sum:
#
#   0200  0060   CLA
#   0201  02210  ADD 0210
#   0202  02210  ADD 0210
#   0203  01211  STA 0211
#   0204  01600  JMP 0200
#   0210  3
#
# P = 0200 from the panel; F12 in the PanelWindow opens the Debugger, which
# highlights the line of 0200. Alt+K and 1000 let the history take 1000 MB. A click in the
# margin of the line three below sets a breakpoint at 0203, and its mark
# shows. RN/STP and START on the panel run and stop there, before the STA: P
# is 0203 on the panel's lamps and the highlight has moved three lines down.
# Shift+F10 twice steps back to 0201, the highlight with it; F5 (Continue)
# runs to the breakpoint again. Closing the Debugger leaves the program
# running; closing the PanelWindow ends it, and the memory image shows that
# the STA never ran. Started again with --debugger, the program opens the
# Debugger at once.
#
# Usage: windows_debugger.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_debugger
command -v import >/dev/null || fail "ImageMagick's import is not installed"

start_xvfb
start_openbox
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image_of >"$dir/mainmem.112" <<'EOF2'
0200  48 1160 1160 649 896
0210  3
EOF2
cp "$dir/mainmem.112" "$SESSION_TMP/expected"
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
[[ -n "$panel" ]] || fail "no PanelWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"

set_register "$panel" P 0200
press "$panel" "REG P"  # the keyboard back to the panel
expect_lamp_row "$panel" 00200 "P set from the panel"
wait_until 5 has_focus "$panel" || fail "the PanelWindow does not have the keyboard"
xdotool key F12
debugger=$(find_window "Debugger")
[[ -n "$debugger" ]] || fail "F12 in the PanelWindow opened no Debugger window"
wait_until 5 current_line "$debugger" >/dev/null || fail "the Debugger highlights no line"
read -r margin_x line_y line_h <<<"$(current_line "$debugger")"
note "the line of P = 0200 stands at y = $line_y, $line_h pixels high"

# The history's memory, from the keyboard.
wait_until 5 has_focus "$debugger" || fail "the Debugger window does not have the keyboard"
keep_history 1000

# A breakpoint three lines below P, at 0203.
break_y=$((line_y + 3 * line_h))
set_breakpoint_on_line "$debugger" "$margin_x" "$break_y" "$line_h"
note "a click in the margin set the breakpoint at 0203"

press "$panel" RN/STP START "REG P"
expect_lamp_row "$panel" 00203 "the panel's run stopped at the breakpoint: P"
expect_current_line_at "$debugger" "$break_y" "stopped at the breakpoint"
screenshot "$ARTIFACTS/at-breakpoint.png"

focus_debugger "$debugger"
xdotool key --delay 200 shift+F10 shift+F10 || fail "xdotool could not press Shift+F10"
expect_lamp_row "$panel" 00201 "two steps back: P"
expect_current_line_at "$debugger" $((line_y + line_h)) "two steps back"
screenshot "$ARTIFACTS/stepped-back.png"

xdotool key F5 || fail "xdotool could not press F5"
expect_lamp_row "$panel" 00203 "Continue stopped at the breakpoint again: P"
expect_current_line_at "$debugger" "$break_y" "Continue to the breakpoint"

request_close "$debugger"
wait_until 5 bash -c "! xdotool search --onlyvisible --name '^Debugger\$' >/dev/null 2>&1" ||
    fail "the Debugger window did not close"
sleep 0.5
h112_running || fail "closing the Debugger ended the program"
request_close "$panel"
expect_exit 0
expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
note "closed with status 0; the STA at 0203 never ran"

# With --debugger the Debugger window opens at start-up, beside the panel,
# which keeps the keyboard as at every start.
start_h112 "$dir" --debugger
panel=$(find_window "Honeywell H-112")
[[ -n "$panel" ]] || fail "no PanelWindow with --debugger"
[[ -n "$(find_window "Debugger")" ]] || fail "--debugger opened no Debugger window"
wait_until 5 has_focus "$panel" || fail "the PanelWindow does not have the keyboard at start-up"
request_close "$panel"
expect_exit 0
note "--debugger opened the Debugger at start-up"

echo "PASS: windows_debugger"
