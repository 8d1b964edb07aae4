#!/usr/bin/env bash
# The windowed program from start to end, on an X server of its own: first
# without a window manager (the frame is the window itself), then under
# openbox (title bars and borders). Each time: the five main windows stand
# with their captions at their outer positions and sizes, the lamp above
# REG P is lit, a close request on the PanelWindow ends the program with
# status 0, and the memory image is written; a second start keeps what the
# image holds.
#
# Usage: windows_startup.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_startup
command -v import >/dev/null || fail "ImageMagick's import is not installed"

# Without any display the program says so and ends.
out=$(cd "$SESSION_TMP" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$H112" 2>&1)
rc=$?
[[ $rc == 1 ]] || fail "without a display h112 ended with status $rc, not 1"
[[ "$out" == *"h112: no display found (set DISPLAY, or run under Xvfb)"* ]] ||
    fail "without a display h112 said: $out"
note "no display: refused"

expect_main_windows() {
    expect_window "Corvane  v1.7  built anew for today's desktops by the H-112 emulator team" 0 0 1920 1020
    expect_window "*** Honeywell Corvane ***" 800 0 300 45
    expect_window "TTY / DG Video Display" 475 60 960 345
    expect_window "Honeywell H-112" 450 485 1020 220
    expect_window "Cassette" 1240 800 200 70
}

# Closes the PanelWindow: with a client message as the window manager
# sends it, or with the window manager's own Alt+F4 on the active window.
close_panel() {
    local how=$1 panel=$2
    if [[ "$how" == alt-f4 ]]; then
        xdotool windowactivate --sync "$panel" || fail "cannot activate the PanelWindow"
        xdotool key --clearmodifiers alt+F4
    else
        request_close "$panel"
    fi
}

# One life of the program in `dir`: windows, lamps, close, exit status.
run_once() {
    local dir=$1 shot=$2 how=$3 panel lamp_w=30 lamp_h=14
    start_h112 "$dir"
    expect_main_windows
    panel=$(find_window "Honeywell H-112")
    # The lamp above REG P is lit, those above REG A and REG W are dark.
    wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" $lamp_w $lamp_h || fail "the REG P lamp is not lit"
    lamp_lit "$panel" "$REG_A_LAMP" $lamp_w $lamp_h && fail "the REG A lamp is lit"
    lamp_lit "$panel" "$REG_W_LAMP" $lamp_w $lamp_h && fail "the REG W lamp is lit"
    screenshot "$ARTIFACTS/$shot"
    h112_running || fail "h112 ended before the close request"
    close_panel "$how" "$panel"
    expect_exit 0
    note "closed ($how): status 0"
}

check_image() {
    local file=$1 expected=$2
    [[ -f "$file" ]] || fail "no memory image $file"
    local size
    size=$(stat -c %s "$file")
    cmp -s "$file" "$expected" || fail "memory image $file ($size bytes) is not as expected"
}

session() {
    local name=$1 second_close=$2 dir="$SESSION_TMP/$1"
    mkdir -p "$dir"
    memory_image >"$SESSION_TMP/zeros"
    [[ $(stat -c %s "$SESSION_TMP/zeros") == 24576 ]] || fail "the zero image is not 24576 bytes"

    run_once "$dir" "$name-first.png" message
    check_image "$dir/mainmem.112" "$SESSION_TMP/zeros"
    note "mainmem.112 holds 8192 zeros"

    memory_image 5 1234 >"$SESSION_TMP/word5"
    cp "$SESSION_TMP/word5" "$dir/mainmem.112"
    run_once "$dir" "$name-second.png" "$second_close"
    check_image "$dir/mainmem.112" "$SESSION_TMP/word5"
    note "mainmem.112 kept word 5 = 1234"
}

start_xvfb
session bare message

start_openbox
session openbox alt-f4

echo "PASS: windows_startup"
