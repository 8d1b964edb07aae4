#!/usr/bin/env bash
# The cassette unit worked from the windows, as an operator would. Memory
# holds 7, 0 and 4095 at 0100 to 0102.
#
# "prog" typed into the CassetteWindow's field names the tape prog.112.
# P = 0100, A = 3, STORE, LOAD (save), START: the tape holds the header
# (lower bank, offset 0100, three words, offset 0100) and the three words.
# Zeros deposited over the block (FETCH of 0102 proves them there), then
# P = 0, LOAD, START: the tape comes back at the address it records and P
# stands there. A name typed with a leading "." drops it: ".x" saves x.112.
# Closing the CassetteWindow ends the program with status 0, and the memory
# image holds the three words again.
#
# Usage: windows_cassette.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_cassette
command -v import >/dev/null || fail "ImageMagick's import is not installed"

# Checks that the tape `file` holds exactly the bytes `want`, within 5 s.
expect_tape() {
    local file=$1 want=$2
    wait_until 5 test -f "$file" || fail "no tape $(basename "$file") after the save"
    cmp -s "$file" <(printf '%s' "$want") ||
        fail "tape $(basename "$file") holds '$(cat -A "$file")', not '$want'"
    note "$(basename "$file") holds '$want'"
}

start_xvfb
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image_of >"$dir/mainmem.112" <<'EOF'
0100  7 0 4095
EOF
cp "$dir/mainmem.112" "$SESSION_TMP/expected"
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
cassette=$(find_window "Cassette")
[[ -n "$panel" && -n "$cassette" ]] || fail "no PanelWindow or no CassetteWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"

# Save three words from 0100 onto prog.112.
type_into_field "$cassette" prog
set_register "$panel" P 0100
set_register "$panel" A 3
press "$panel" STORE LOAD START
expect_tape "$dir/prog.112" " 0  64  3  64  7  0  4095 "
expect_lamp_row "$panel" 00000 "after the save A"
[[ -e "$dir/cassette.112" ]] && fail "the save wrote cassette.112 too"

# Zeros over the block, and a look at its last word.
set_register "$panel" W 0
set_register "$panel" P 0100
press "$panel" STORE START START START STORE
set_register "$panel" P 0102
press "$panel" FETCH START FETCH "REG W"
expect_lamp_row "$panel" 00000 "W fetched from 0102 after the zeros"

# Load the tape back: it goes where it records, whatever P was.
set_register "$panel" P 0
press "$panel" LOAD START "REG P"
expect_lamp_row "$panel" 00100 "after the load P"

# A leading "." is not part of the tape's name.
type_into_field "$cassette" .x
set_register "$panel" P 0100
set_register "$panel" A 1
press "$panel" STORE LOAD START
expect_tape "$dir/x.112" " 0  64  1  64  7 "
[[ -e "$dir/.x.112" ]] && fail "the save wrote .x.112"
screenshot "$ARTIFACTS/saved.png"

h112_running || fail "h112 ended before the close request"
request_close "$cassette"
expect_exit 0
expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
note "closed the CassetteWindow: status 0; memory holds 7 0 4095 at 0100 again"

echo "PASS: windows_cassette"
