#!/usr/bin/env bash
# A memory image that cannot be saved at the close, as an operator meets it,
# under a window manager (openbox). Memory holds 1234 at word 5; 0777 is
# deposited at word 6 from the panel; then a directory takes the name
# mainmem.112, so the save cannot put its file there.
#
# Closing the panel shows the box "H-112" with Retry and "Quit without
# saving". Escape, and the box's close box, go back to the machine: the
# program runs on, its windows open, and FETCH still finds 0777 at word 6.
# Escape and Return pressed over and over while a close brings the box up,
# on a busy machine, never end the program. Once the directory is gone,
# Retry saves the image with both words and the program ends with status 0.
# A second life: only a click on "Quit without saving" ends the program
# without a save, with status 0.
#
# Usage: windows_save_failure.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/x_session.sh"
x_session_init "$1" "$2" windows_save_failure
command -v import >/dev/null || fail "ImageMagick's import is not installed"

BOX="H-112"

box_gone() { ! xdotool search --onlyvisible --name "^$(regex_quote "$BOX")\$" >/dev/null 2>&1; }

# Closes the panel and waits for the box; prints its id.
close_for_the_box() {
    local panel=$1 box
    request_close "$panel"
    box=$(find_window "$BOX")
    [[ -n "$box" ]] || fail "no box after the close, though the image cannot be saved"
    echo "$box"
}

# The program went back to the machine: it runs, the box is gone, the panel
# is there and word 6 still holds 0777.
expect_back_at_the_machine() {
    local panel=$1 what=$2
    wait_until 5 box_gone || fail "$what: the box is still up"
    h112_running || fail "$what: the program ended"
    [[ -n "$(find_window "Honeywell H-112")" ]] || fail "$what: the panel is gone"
    set_register "$panel" P 6
    press "$panel" FETCH START FETCH "REG W"
    expect_lamp_row "$panel" 00777 "$what: W fetched from word 6"
}

# The memory image with word 5 = 1234 and word 6 = 0777.
memory_image_of >"$SESSION_TMP/expected" <<'EOF2'
0005  1234 511
EOF2

start_xvfb
start_openbox
dir="$SESSION_TMP/work"
mkdir -p "$dir"
memory_image 5 1234 >"$dir/mainmem.112"
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
[[ -n "$panel" ]] || fail "no PanelWindow"
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
set_register "$panel" P 6
press "$panel" STORE
set_register "$panel" W 0777
press "$panel" START STORE
rm "$dir/mainmem.112"
mkdir -p "$dir/mainmem.112/in-the-way"

box=$(close_for_the_box "$panel")
screenshot "$ARTIFACTS/box.png"
xdotool windowactivate --sync "$box" key Escape || fail "xdotool could not press Escape"
expect_back_at_the_machine "$panel" "after Escape"

box=$(close_for_the_box "$panel")
request_close "$box"
expect_back_at_the_machine "$panel" "after the box's close box"

# Keys that keep coming as the box appears, with the processor busy.
busy=()
for _ in 1 2; do
    (while :; do :; done) &
    busy+=($!)
done
request_close "$panel"
for _ in $(seq 30); do
    xdotool key --delay 20 Escape Return Escape
done
kill "${busy[@]}" 2>/dev/null
wait "${busy[@]}" 2>/dev/null
h112_running || fail "keys pressed over and over at the box ended the program"
box_gone || { box=$(find_window "$BOX") && xdotool windowactivate --sync "$box" key Escape; }
expect_back_at_the_machine "$panel" "after keys held at the box"

# The obstacle gone, Retry (the default button) saves.
box=$(close_for_the_box "$panel")
rm -rf "$dir/mainmem.112"
xdotool windowactivate --sync "$box" key Return || fail "xdotool could not press Return"
expect_exit 0
expect_memory_image "$dir/mainmem.112" "$SESSION_TMP/expected"
note "Retry saved the image once the directory was gone: status 0"

# Only a click on "Quit without saving" gives the image up. The button is
# the right one of the two, at the box's lower right corner.
start_h112 "$dir"
panel=$(find_window "Honeywell H-112")
wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at the second start"
rm "$dir/mainmem.112"
mkdir -p "$dir/mainmem.112/in-the-way"
box=$(close_for_the_box "$panel")
read -r _ _ width height <<<"$(xwininfo -id "$box" | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print 0, 0, w, h}')"
click_at "$box" $((width - 40)) $((height - 22)) || fail "could not click 'Quit without saving'"
expect_exit 0
[[ -d "$dir/mainmem.112/in-the-way" ]] || fail "the directory in the image's way is gone"
[[ -z "$(find "$dir" -maxdepth 1 -name 'mainmem.112.tmp*')" ]] || fail "a temporary file was left"
note "the click on 'Quit without saving' ended the program with status 0, nothing saved"

echo "PASS: windows_save_failure"
