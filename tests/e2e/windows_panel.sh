#!/usr/bin/env bash
# A program toggled in on the front panel with nothing but mouse clicks, as
# an operator would, starting from a working directory without mainmem.112:
#
#   0200  0605   LDA 0205
#   0201  02206  ADD 0206
#   0202  01207  STA 0207   the sum 3 + 4
#   0203  0000   HLT
#   0204  0
#   0205  3
#   0206  4
#
# P set to 0200, STORE, then for each word W set and START (deposit, P + 1);
# STORE again leaves the mode. P back to 0200, RN/STP, START runs it to the
# HLT, which leaves P at 0204. FETCH at 0207 brings the sum into W, and the
# lamp row shows 7. Closing the PanelWindow saves memory: the program, the
# sum, and zeros elsewhere.
#
# Usage: windows_panel.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_panel
command -v import >/dev/null || fail "ImageMagick's import is not installed"

readonly PROGRAM=(0605 02206 01207 0000 0 3 4)  # octal, from 0200 on

start_xvfb
dir="$SESSION_TMP/work"
mkdir -p "$dir"
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
[[ -n "$panel" ]] || fail "no PanelWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"

set_register "$panel" P 0200
expect_lamp_row "$panel" 00200 "P set to 0200"

press "$panel" STORE
for word in "${PROGRAM[@]}"; do
    set_register "$panel" W "$word"
    press "$panel" START
done
press "$panel" STORE
press "$panel" "REG P"
expect_lamp_row "$panel" 00207 "after seven deposits P"
screenshot "$ARTIFACTS/toggled-in.png"

set_register "$panel" P 0200
press "$panel" RN/STP START
press "$panel" "REG P"
expect_lamp_row "$panel" 00204 "after the run to the HLT at 0203 P"

set_register "$panel" P 0207
press "$panel" FETCH START "REG W"
expect_lamp_row "$panel" 00007 "W fetched from 0207"
screenshot "$ARTIFACTS/sum.png"

h112_running || fail "h112 ended before the close request"
request_close "$panel"
expect_exit 0
memory_image_of >"$SESSION_TMP/expected" <<'EOF'
0200  389 1158 647 0 0 3 4 7
EOF
expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
note "closed with status 0; mainmem.112 holds the program and the sum 7 at 0207"

echo "PASS: windows_panel"
