#!/usr/bin/env bash
# The MenuWindow's menus worked with the mouse and the keyboard, as an
# operator would. Memory holds 1234 at word 5.
#
# 0777 is deposited at word 5 from the panel. "Screen Size", "1280 x 720"
# opens a second set of windows at the places of that layout and starts the
# machine afresh from the memory image on disk: FETCH of word 5 on the new
# panel shows 1234 (02322) again, the deposit is gone. "Speed",
# "6 Superfast" is taken during a run of a counting loop, which RN/STP then
# stops. The old panel still works the machine: its REG A selects A, shown
# on the new panel's lamps.
# Closing the new panel ends the program with status 0, and the image holds
# 1234 at word 5, the loop, and the count the run left.
#
# Usage: windows_menus.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_menus
command -v import >/dev/null || fail "ImageMagick's import is not installed"

start_xvfb
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image_of >"$dir/mainmem.112" <<'EOF2'
0005  1234
0200  1672 896 896
EOF2
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
menu=$(find_window "*** Honeywell Corvane ***")
[[ -n "$panel" && -n "$menu" ]] || fail "no PanelWindow or no MenuWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"

set_register "$panel" P 5
press "$panel" STORE
set_register "$panel" W 0777
press "$panel" START STORE

pick_menu_item "$menu" 40 2  # Screen Size, 1280 x 720
wait_until 10 window_at "Honeywell H-112" 135 510 1020 220 >/dev/null ||
    fail "no PanelWindow at the place of the 1280 x 720 layout"
small=$(window_at "Honeywell H-112" 135 510 1020 220)
for w in "*** Honeywell Corvane *** 470 0 300 45" "TTY / DG Video Display 165 65 960 345" \
         "Cassette 900 800 200 70"; do
    read -r -a parts <<<"$w"
    n=${#parts[@]}
    caption="${parts[*]:0:n-4}"
    window_at "$caption" "${parts[@]:n-4}" >/dev/null ||
        fail "no window '$caption' at ${parts[*]:n-4} after the layout change"
done
note "a second set of windows stands at the 1280 x 720 places"

wait_until 5 lamp_lit "$small" "$REG_P_LAMP" || fail "the new panel has REG P selected"
set_register "$small" P 5
press "$small" FETCH START "REG W"
expect_lamp_row "$small" 02322 "word 5 fetched after the fresh start: W"

set_register "$small" P 0200
press "$small" RN/STP START
small_menu=$(window_at "*** Honeywell Corvane ***" 470 0 300 45)
pick_menu_item "$small_menu" 110 7  # Speed, 6 Superfast
press "$small" RN/STP "REG P"
got=$(lamp_row "$small")
# The loop turns 4096 times through ISZ 0210 and JMP 0200, then once more
# through the JMP 0200 at 0202 that the ISZ's skip reaches: 8192
# instructions, so a run stopped at a whole number of them stands at 0200
# or 0202 with the count at 0.
[[ "$got" == 00200 || "$got" == 00201 || "$got" == 00202 ]] ||
    fail "after the run P shows $got, not 0200, 0201 or 0202"
note "the run stopped by RN/STP at $got"

# The old panel's buttons still work the machine, whose lamps are now the
# new panel's.
xdotool windowraise "$panel" || fail "could not raise the old panel"  # the new one covers it
sleep 0.2
press "$panel" "REG A"
wait_until 5 lamp_lit "$small" "$REG_A_LAMP" || fail "a press on the old panel did not select REG A"
screenshot "$ARTIFACTS/two-layouts.png"

request_close "$small"
expect_exit 0
awk '{ if ($6 != 1234) { print "word 5 is " $6; exit 1 } if ($129 != 1672) { print "the loop is gone"; exit 1 } }' \
    "$dir/mainmem.112" || fail "the memory image is not as expected"
note "closed with status 0; word 5 holds 1234, the loop counted $(awk '{print $137}' "$dir/mainmem.112")"

echo "PASS: windows_menus"
