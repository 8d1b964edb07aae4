#!/usr/bin/env bash
# The windows on a 1280 x 720 screen, under a window manager (openbox), as
# an operator with a small screen meets them. A window whose frame would
# reach past the screen stands just inside it, with its size, and keeps the
# layout's x where it fits:
#
# - at start-up the "1920 x 1080" layout: the display at (320, 60), the
#   panel at (260, 485), the cassette at (1080, 650); the menu as laid out;
# - "Screen Size", "1280 x 720": the panel at (135, 500) instead of
#   (135, 510), the cassette at (900, 650) instead of (900, 800); the Break
#   window, opened with REG W and "13", at (500, 650);
# - "Screen Size", "1920 x 1080" again: the first places once more.
#
# The cassette works where it stands: a name typed into its field names the
# tape that a save from the panel writes. (On this screen the cassette and
# the Break window stand over the panel's lower edge: a window comes to the
# front when it is clicked or activated.) Closing the panel ends the program
# with status 0.
#
# Usage: windows_small_screen.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_small_screen
command -v import >/dev/null || fail "ImageMagick's import is not installed"

expect_large_layout_fitted() {
    expect_window_at "*** Honeywell Corvane ***" 800 0 300 45 >/dev/null
    expect_window_at "TTY / DG Video Display" 320 60 960 345 >/dev/null
    expect_window_at "Honeywell H-112" 260 485 1020 220 >/dev/null
    expect_window_at "Cassette" 1080 650 200 70 >/dev/null
    note "$1: the 1920 x 1080 layout stands inside the 1280 x 720 screen"
}

start_xvfb 1280x720
start_openbox
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image_of >"$dir/mainmem.112" <<'EOF2'
0100  7 0 4095
EOF2
start_h112 "$dir"
expect_large_layout_fitted "at start-up"
screenshot "$ARTIFACTS/start-up.png"

menu=$(window_at "*** Honeywell Corvane ***" 800 0 300 45)
pick_menu_item "$menu" 40 2  # Screen Size, 1280 x 720
expect_window_at "*** Honeywell Corvane ***" 470 0 300 45 >/dev/null
expect_window_at "TTY / DG Video Display" 165 65 960 345 >/dev/null
panel=$(expect_window_at "Honeywell H-112" 135 500 1020 220)
cassette=$(expect_window_at "Cassette" 900 650 200 70)
note "after 1280 x 720: the panel at (135, 500), the cassette at (900, 650)"

wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the new panel has REG P selected"
press "$panel" "REG W" 13
expect_window_at "Break" 500 650 200 70 >/dev/null
note "the Break window at (500, 650)"

# The cassette is usable where it stands: name a tape, save a block on it.
# It lies in front of the panel's lower right corner when the panel is not
# in front; the operator brings it forward as any window (here as a
# taskbar or Alt+Tab would).
xdotool windowactivate --sync "$cassette" || fail "cannot bring the cassette to the front"
type_into_field "$cassette" small
xdotool windowactivate --sync "$panel" || fail "cannot bring the panel to the front"
set_register "$panel" P 0100
set_register "$panel" A 3
press "$panel" STORE LOAD START
wait_until 5 test -f "$dir/small.112" || fail "the save wrote no tape small.112"
[[ "$(cat "$dir/small.112")" == " 0  64  3  64  7  0  4095 " ]] ||
    fail "small.112 holds '$(cat "$dir/small.112")'"
note "a tape named in the moved cassette window was saved"
screenshot "$ARTIFACTS/small-layout.png"

small_menu=$(window_at "*** Honeywell Corvane ***" 470 0 300 45)
pick_menu_item "$small_menu" 40 1  # Screen Size, 1920 x 1080
wait_until 10 bash -c "[[ \$(xdotool search --onlyvisible --name '^Honeywell H-112\$' | wc -l) == 3 ]]" ||
    fail "no third set of windows after 1920 x 1080"
expect_large_layout_fitted "after 1920 x 1080"

h112_running || fail "h112 ended before the close request"
request_close "$panel"
expect_exit 0
note "closed: status 0"

echo "PASS: windows_small_screen"
