#!/usr/bin/env bash
# A run on the front panel of the windowed program, under openbox: the
# operator's clicks reach their buttons while the run loop, started from
# inside START's own click, keeps the machine busy. Memory word 0 holds
# JMP 0 (01400), a loop without end. RN/STP and START start the run and
# light the run lamp; a close request on the PanelWindow during the run
# does not end it; RN/STP stops it, the run lamp goes dark, and only then
# does the program save its memory image and end with status 0.
#
# Usage: windows_run.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_run
command -v import >/dev/null || fail "ImageMagick's import is not installed"

readonly JMP_0=768  # 01400: JMP to address 0
readonly RUN_STOP_X=430 START_X=790 BUTTON_Y=137
readonly LAMP_W=30 LAMP_H=14

run_lamp_lit() { lamp_lit "$1" "$RUN_LAMP" $LAMP_W $LAMP_H; }
run_stop_lamp_lit() { lamp_lit "$1" "$RUN_STOP_LAMP" $LAMP_W $LAMP_H; }
not() { ! "$@"; }

start_xvfb
start_openbox
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image 0 $JMP_0 >"$dir/mainmem.112"
cp "$dir/mainmem.112" "$SESSION_TMP/expected"

start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
[[ -n "$panel" ]] || fail "no PanelWindow"
expect_window "Honeywell H-112" 450 485 1020 220

click_at "$panel" $RUN_STOP_X $BUTTON_Y
wait_until 5 run_stop_lamp_lit "$panel" || fail "RN/STP did not light its lamp"
click_at "$panel" $START_X $BUTTON_Y
wait_until 5 run_lamp_lit "$panel" || fail "START did not light the run lamp"
note "running"

request_close "$panel"
sleep 1
h112_running || fail "a close request ended a run that was still going"
run_lamp_lit "$panel" || fail "the run lamp went dark without RN/STP"
screenshot "$ARTIFACTS/running.png"
note "close request during the run: the run goes on"

click_at "$panel" $RUN_STOP_X $BUTTON_Y
expect_exit 0
cmp -s "$dir/mainmem.112" "$SESSION_TMP/expected" || fail "the memory image lost JMP 0 in word 0"
note "RN/STP stopped the run; the program saved and ended with status 0"

echo "PASS: windows_run"
