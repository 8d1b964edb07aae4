#!/usr/bin/env bash
# The windowed program with files that are not regular files, under a
# window manager (openbox): mainmem.112 is a null device made with
# mknod, and the tapes are a FIFO (fifo.112), another device copy
# (null.112) and a link to that copy (devnull.112). No file outside the
# test's directory is named.
#
# The program starts at once on the device (memory all 0). LOAD, START from
# the FIFO does not wait for a writer: the panel answers at once. STORE,
# LOAD, START of three words from 0100 goes into the FIFO when a program
# reads it (the reader gets the header and the words) and into the devices
# (A becomes 0, no box); a FIFO without a reader brings up the failure box
# at once. At the close the program asks before saving over the image it
# could not read; Save writes to the device, and the program ends with
# status 0. Every special file is still what it was, and nothing else is in
# the directory.
#
# Usage: windows_faults_special.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/x_session.sh"
source "$here/lib/faults.sh"
x_session_init "$1" "$2" windows_faults_special
command -v import >/dev/null || fail "ImageMagick's import is not installed"

BOX="H-112"
box_gone() { ! xdotool search --onlyvisible --name "^$(regex_quote "$BOX")\$" >/dev/null 2>&1; }

# The three words from 0100 onto the tape named `tape`: P, A, STORE, LOAD,
# START.
save_three() {
    local tape=$1
    type_into_field "$cassette" "$tape"
    set_register "$panel" P 0100
    set_register "$panel" A 3
    press "$panel" STORE LOAD START
}

# A save that went through: A is 0 again, and no box came up.
expect_saved() {
    local what=$1
    press "$panel" "REG A"
    expect_lamp_row "$panel" 00000 "$what: A after the save"
    box_gone || fail "$what: a failure box came up"
}

expect_special_files() {
    [[ -c "$dir/mainmem.112" && ! -L "$dir/mainmem.112" && -c "$dir/null.112" && -p "$dir/fifo.112" &&
        -L "$dir/devnull.112" && "$(readlink "$dir/devnull.112")" == null.112 ]] ||
        fail "$1: a special file is no longer what it was"
    [[ "$(ls -A "$dir" | sort | tr '\n' ' ')" == "devnull.112 fifo.112 mainmem.112 null.112 " ]] ||
        fail "$1: the directory holds $(ls -A "$dir" | tr '\n' ' ')"
}

start_xvfb
start_openbox
dir=$SESSION_TMP/work
mkdir -p "$dir"
if ! mknod "$dir/mainmem.112" c 1 3 || ! mknod "$dir/null.112" c 1 3; then
    echo "SKIP: mknod cannot make a device here"
    exit 0
fi
mkfifo "$dir/fifo.112"
ln -s null.112 "$dir/devnull.112"

start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
cassette=$(find_window "Cassette")
[[ -n "$panel" && -n "$cassette" ]] || fail "no PanelWindow or no CassetteWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
note "started on a device as mainmem.112"

# Loading from the FIFO waits for nothing.
type_into_field "$cassette" fifo
press "$panel" LOAD START
set_register "$panel" P 0123
expect_lamp_row "$panel" 00123 "after LOAD, START from the FIFO, P"
h112_running || fail "the load from the FIFO ended the program"

# Saving into the FIFO with a reader.
cat "$dir/fifo.112" >"$SESSION_TMP/got" &
reader=$!
faults_wait_reader "$reader"
save_three fifo
faults_reader_done "$reader" || fail "the FIFO's reader did not see the end of the tape"
[[ "$(cat "$SESSION_TMP/got")" == " 0  64  3  64  0  0  0 " ]] ||
    fail "the FIFO's reader got '$(cat "$SESSION_TMP/got")'"
expect_saved "tape into a FIFO with a reader"

# Into the devices.
save_three null
expect_saved "tape into a device copy"
save_three devnull
expect_saved "tape into a link to a device"
expect_special_files "after the tape saves"

# Into the FIFO without a reader: the box, at once (the save tries five
# times, 20 ms apart).
save_three fifo
box=$(find_window "$BOX")
[[ -n "$box" ]] || fail "no failure box for a FIFO without a reader"
screenshot "$ARTIFACTS/fifo-box.png"
xdotool windowactivate --sync "$box" key Escape || fail "xdotool could not press Escape"
wait_until 5 box_gone || fail "the box stayed after Escape"
note "a FIFO without a reader: the failure box"

# The close asks before saving over the image it could not read. Enter
# loses nothing: back to the machine. Save, chosen with Tab and Space,
# writes to the device.
request_close "$panel"
box=$(find_window "$BOX")
[[ -n "$box" ]] || fail "no question at the close about the image that could not be read"
screenshot "$ARTIFACTS/unread-image-box.png"
xdotool windowactivate --sync "$box" key Return || fail "xdotool could not press Return"
wait_until 5 box_gone || fail "the box stayed after Enter"
h112_running || fail "Enter in the box ended the program"
note "Enter in the could-not-be-read box: back to the machine"
request_close "$panel"
box=$(find_window "$BOX")
[[ -n "$box" ]] || fail "no question at the second close"
xdotool windowactivate --sync "$box" key Tab space || fail "xdotool could not press Tab, Space"
expect_exit 0
expect_special_files "after the close"
note "Save at the close wrote to the device: status 0, every special file as it was"

echo "PASS: windows_faults_special"
