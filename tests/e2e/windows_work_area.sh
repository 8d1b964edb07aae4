#!/usr/bin/env bash
# The windows on a 1280 x 720 screen whose desktop keeps 24 pixels along
# the top for a panel and 40 along the bottom for a taskbar (a dock window
# with struts, under openbox): the windows fit the work area that is left,
# 0-1280 x 24-680, not the whole screen. The "1920 x 1080" layout of
# start-up stands so: the menu at (800, 24) instead of (800, 0), the display
# at (320, 60) where it fits, the panel at (260, 460) instead of (260, 485),
# the cassette at (1080, 610) instead of (1080, 650). Closing the panel ends
# the program with status 0.
#
# Usage: windows_work_area.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_work_area
cc -O1 -o "$SESSION_TMP/work_area" "$SOURCE_DIR/tests/e2e/lib/work_area.c" -lX11 ||
    fail "cannot build the work area helper"
work_area_cleanup() {
    [[ -n "${WORK_AREA_PID:-}" ]] && kill "$WORK_AREA_PID" 2>/dev/null && wait "$WORK_AREA_PID"
    x_session_cleanup
}
trap work_area_cleanup EXIT

work_area_is() { [[ "$(xprop -root _NET_WORKAREA 2>/dev/null)" == *"= $1"* ]]; }

start_xvfb 1280x720
start_openbox
"$SESSION_TMP/work_area" 24 40 >"$SESSION_TMP/work_area.out" 2>&1 &
WORK_AREA_PID=$!
wait_until 10 work_area_is "0, 24, 1280, 656" ||
    fail "the work area is not 0 24 1280 656: $(xprop -root _NET_WORKAREA)"
note "a panel and a taskbar leave the work area 0 24 1280 656"

dir="$SESSION_TMP/work"
mkdir -p "$dir"
start_h112 "$dir"
expect_window_at "*** Honeywell Corvane ***" 800 24 300 45 >/dev/null
expect_window_at "TTY / DG Video Display" 320 60 960 345 >/dev/null
panel=$(expect_window_at "Honeywell H-112" 260 460 1020 220)
expect_window_at "Cassette" 1080 610 200 70 >/dev/null
note "the windows stand inside the work area"

request_close "$panel"
expect_exit 0
note "closed: status 0"

echo "PASS: windows_work_area"
