#!/usr/bin/env bash
# A break address typed into the Break window stops a run, as an operator
# would use it. Memory holds an endless counting loop:
#
#   0200  03210  ISZ 0210
#   0201  01600  JMP 0200
#
# REG W and "13" open the Break window at its place; "201" typed into its
# field is read as the octal address 0201. P = 0200, RN/STP, START: the run
# stops when P reaches 0201, after one ISZ. RN/STP, START again: the run
# starts at the break address, executes the JMP and stops there once more,
# after the second ISZ. Closing the Break window drops the address; closing
# the PanelWindow ends the program, and the memory image holds the loop and
# the count 2 at 0210.
#
# Usage: windows_break.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_break
command -v import >/dev/null || fail "ImageMagick's import is not installed"

start_xvfb
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image_of >"$dir/mainmem.112" <<'EOF2'
0200  1672 896
EOF2
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
[[ -n "$panel" ]] || fail "no PanelWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"

press "$panel" "REG W" 13
expect_window "Break" 500 800 200 70
brk=$(find_window "Break")
type_into_field "$brk" 201

set_register "$panel" P 0200
press "$panel" RN/STP START "REG P"
expect_lamp_row "$panel" 00201 "the first run stopped at the break: P"
press "$panel" RN/STP START "REG P"
expect_lamp_row "$panel" 00201 "the second run stopped at the break: P"
screenshot "$ARTIFACTS/break.png"

request_close "$brk"
wait_until 5 bash -c "! xdotool search --onlyvisible --name '^Break\$' >/dev/null 2>&1" ||
    fail "the Break window did not close"
h112_running || fail "h112 ended before the close request"
request_close "$panel"
expect_exit 0
memory_image_of >"$SESSION_TMP/expected" <<'EOF2'
0200  1672 896
0210  2
EOF2
expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
note "closed with status 0; the loop counted 2 at 0210, one ISZ a run"

echo "PASS: windows_break"
