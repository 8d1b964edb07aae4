# Helpers for the end-to-end tests of the windowed program: a private X
# server (Xvfb) with or without a window manager, the program started in a
# fresh working directory, waits with time limits, window geometry as the
# window manager frames it, and cleanup on every exit.
#
# Source it, then call x_session_init BUILD_DIR SOURCE_DIR NAME.

fail() {
    echo "FAIL: $*" >&2
    if [[ -n "${H112_LOG:-}" && -s "$H112_LOG" ]]; then
        echo "--- program output:" >&2
        sed 's/^/    /' "$H112_LOG" >&2
    fi
    exit 1
}

note() { echo "-- $*"; }

x_session_cleanup() {
    local pid
    for pid in "${H112_PID:-}" "${WM_PID:-}" "${XVFB_PID:-}"; do
        [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    done
    # The program takes SIGTERM as a Close; one that cannot answer it (a
    # fault under test) is killed outright after a few seconds.
    if [[ -n "${H112_PID:-}" ]]; then
        local tries=50
        while kill -0 "$H112_PID" 2>/dev/null && ((tries-- > 0)); do sleep 0.1; done
        kill -KILL "$H112_PID" 2>/dev/null
    fi
    for pid in "${H112_PID:-}" "${WM_PID:-}" "${XVFB_PID:-}"; do
        [[ -n "$pid" ]] && wait "$pid" 2>/dev/null
    done
    [[ -n "${SESSION_TMP:-}" ]] && rm -rf "$SESSION_TMP"
    return 0
}

x_session_init() {
    BUILD_DIR=$(cd "$1" && pwd) || fail "no build directory $1"
    SOURCE_DIR=$(cd "$2" && pwd) || fail "no source directory $2"
    H112="$BUILD_DIR/h112"
    [[ -x "$H112" ]] || fail "$H112 is not built"
    local tool
    for tool in Xvfb xdotool xwininfo xprop cc; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
    SESSION_TMP=$(mktemp -d "${TMPDIR:-/tmp}/h112-$3.XXXXXX")
    ARTIFACTS="$BUILD_DIR/e2e-artifacts/$3"
    rm -rf "$ARTIFACTS"
    mkdir -p "$ARTIFACTS"
    trap x_session_cleanup EXIT
    trap 'exit 1' INT TERM
    mkdir -m 700 "$SESSION_TMP/runtime"
    export LSAN_OPTIONS="suppressions=$SOURCE_DIR/tests/e2e/lib/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    cc -O1 -o "$SESSION_TMP/wm_delete" "$SOURCE_DIR/tests/e2e/lib/wm_delete.c" -lX11 ||
        fail "cannot build the close-request helper"
    load_panel_geometry
}

# Polls `command...` every 0.1 s until it succeeds, for `seconds` at most.
wait_until() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Starts an X server of its own on a display it picks as free, with a
# screen of `size` (default 1920x1080).
start_xvfb() {
    local fd_file="$SESSION_TMP/display" size=${1:-1920x1080}
    : >"$fd_file"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fd_file" \
        >"$SESSION_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until 10 test -s "$fd_file" || fail "Xvfb did not start: $(cat "$SESSION_TMP/xvfb.log")"
    export DISPLAY=":$(tr -d '\n' <"$fd_file")"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    export XDG_RUNTIME_DIR="$SESSION_TMP/runtime"
    wait_until 10 display_answers || fail "display $DISPLAY does not answer"
    note "Xvfb on $DISPLAY"
}

display_answers() { xprop -root >/dev/null 2>&1; }

# Starts openbox and waits until it manages the screen.
start_openbox() {
    command -v openbox >/dev/null || fail "openbox is not installed"
    # On a loaded machine openbox now and then fails to connect at its first
    # try; a few tries make the test about the program, not the load.
    local try
    for try in 1 2 3; do
        openbox --sm-disable >"$SESSION_TMP/openbox.log" 2>&1 &
        WM_PID=$!
        if wait_until 10 wm_running; then
            note "openbox running"
            return 0
        fi
        kill "$WM_PID" 2>/dev/null
        wait "$WM_PID" 2>/dev/null
        WM_PID=
        note "openbox did not start (try $try): $(cat "$SESSION_TMP/openbox.log")"
        sleep 0.5
    done
    fail "openbox did not start"
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts the program in `dir` (its working directory), with the options
# that follow.
start_h112() {
    local dir=$1
    shift
    H112_LOG="$SESSION_TMP/h112-$(date +%s%N).log"
    (cd "$dir" && exec "$H112" "$@") >"$H112_LOG" 2>&1 &
    H112_PID=$!
}

h112_running() { [[ -n "${H112_PID:-}" ]] && kill -0 "$H112_PID" 2>/dev/null; }

# Waits for the program to end and checks its exit status.
expect_exit() {
    local status=$1 seconds=${2:-20}
    local tries=$((seconds * 10))
    while h112_running && ((tries-- > 0)); do sleep 0.1; done
    h112_running && fail "h112 did not end within $seconds s"
    local rc=0
    wait "$H112_PID" || rc=$?
    H112_PID=
    [[ "$rc" == "$status" ]] || fail "h112 ended with status $rc, not $status"
}

regex_quote() { sed 's/[][\.*^$(){}?+|/]/\\&/g' <<<"$1"; }

# The id of the visible window captioned exactly `caption`.
find_window() {
    local pattern
    pattern="^$(regex_quote "$1")\$"
    timeout 15 xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null | head -n 1
}

# The outer frame of a window, "x y width height": its client area as the
# X server has it, widened by the frame the window manager reports (none
# without a window manager).
outer_geometry() {
    local id=$1 info x y w h l=0 r=0 t=0 b=0 extents
    info=$(xwininfo -id "$id") || return 1
    x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
    w=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
    h=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null)
    if [[ "$extents" == *=* ]]; then
        IFS=', ' read -r l r t b <<<"$(sed 's/.*= *//' <<<"$extents")"
    fi
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# The top-left corner of a window's client area on the screen, "x y".
client_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}

# Checks caption and outer frame of a window, allowing it a few seconds to
# settle where the program puts it.
expect_window() {
    local caption=$1 want="$2 $3 $4 $5" id got
    id=$(find_window "$caption")
    [[ -n "$id" ]] || fail "no window captioned '$caption'"
    [[ "$(xdotool getwindowname "$id")" == "$caption" ]] || fail "window $id has caption '$(xdotool getwindowname "$id")'"
    local tries=50
    while got=$(outer_geometry "$id") && [[ "$got" != "$want" ]] && ((tries-- > 0)); do sleep 0.1; done
    [[ "$got" == "$want" ]] || fail "'$caption': outer frame $got, expected $want"
    note "'$caption' at $want"
}

# Opens the menu whose title stands at client x `title_x` of the MenuWindow
# and picks its `n`-th item with the arrow keys and Enter.
pick_menu_item() {
    local menu=$1 title_x=$2 n=$3 keys=() i
    click_in "$menu" "$title_x" 10
    for ((i = 0; i < n; i++)); do keys+=(Down); done
    sleep 0.3  # the drop-down opens
    xdotool key --delay $KEY_DELAY_MS "${keys[@]}" Return || fail "xdotool could not work the menu"
}

# The ids of the visible windows captioned exactly `caption`.
windows_captioned() {
    xdotool search --onlyvisible --name "^$(regex_quote "$1")\$" 2>/dev/null
}

# The id of the window captioned `caption` whose outer frame is `x y w h`.
window_at() {
    local caption=$1 want="$2 $3 $4 $5" id
    for id in $(windows_captioned "$caption"); do
        [[ "$(outer_geometry "$id")" == "$want" ]] && { echo "$id"; return 0; }
    done
    return 1
}

# Fails unless a window captioned `caption` stands with the outer frame
# `x y w h` within a few seconds; prints its id.
expect_window_at() {
    local caption=$1
    shift
    wait_until 10 window_at "$caption" "$@" >/dev/null ||
        fail "no window '$caption' at $*; there are: $(for id in $(windows_captioned "$caption"); do
            echo -n "[$(outer_geometry "$id")] "; done)"
    window_at "$caption" "$@"
}

# A picture of the whole screen.
screenshot() { timeout 20 import -window root "$1" || fail "no screenshot $1"; }

# Asks a window to close as the window manager does for its close box.
request_close() {
    "$SESSION_TMP/wm_delete" "$1" || fail "could not send the close request to window $1"
}

# Clicks the client-area point (x, y) of a window.
click_at() {
    local id=$1 x=$2 y=$3 ox oy
    read -r ox oy <<<"$(client_origin "$id")"
    xdotool mousemove --sync $((ox + x)) $((oy + y)) click 1
}

# Whether the client-area box (x, y, w, h) of a window shows dark ink on
# the screen.
has_ink() {
    local id=$1 x=$2 y=$3 w=$4 h=$5 ox oy darkest
    read -r ox oy <<<"$(client_origin "$id")"
    darkest=$(timeout 20 import -window root -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage \
        -colorspace gray -format '%[fx:int(255*minima)]' info:-) || return 2
    ((darkest < 128))
}

# A memory image of 8192 words, all 0 but `word`=`value` when given.
memory_image() {
    local word=${1:--1} value=${2:-0}
    if ((word < 0)); then
        yes ' 0 ' | head -n 8192 | tr -d '\n'
    else
        yes ' 0 ' | head -n "$word" | tr -d '\n'
        printf ' %d ' "$value"
        yes ' 0 ' | head -n $((8191 - word)) | tr -d '\n'
    fi
}

# A memory image of 8192 words, all 0 but those that standard input names:
# each line an octal address and the decimal values of the words from it on.
memory_image_of() {
    awk 'function octal(text,    v, k) {
             for (k = 1; k <= length(text); k++) v = v * 8 + substr(text, k, 1)
             return v
         }
         NF > 0 { a = octal($1); for (k = 2; k <= NF; k++) word[a + k - 2] = $k }
         END { for (a = 0; a < 8192; a++) printf " %d ", word[a] + 0 }'
}

# Checks a memory image against the image in `expected`; when they differ,
# names how many numbers the file holds and the first words that differ.
expect_memory_image() {
    local file=$1 expected=$2 report
    [[ -f "$file" ]] || fail "no memory image $file"
    cmp -s "$file" "$expected" && return 0
    report=$(awk 'FNR == 1 { f++ }
        { for (i = 1; i <= NF; i++) word[f, n[f]++] = $i }
        END {
            printf "%d numbers;", n[1]
            for (a = 0; a < 8192 && shown < 5; a++)
                if (word[1, a] != word[2, a]) { printf " word %04o is %s, not %s;", a, word[1, a], word[2, a]; shown++ }
        }' "$file" "$expected")
    fail "memory image $(basename "$file") is not as expected: $report"
}

# --- The PanelWindow's buttons and lamps ---------------------------------------------------

# PANEL_BUTTONS (each button's centre by its label), BIT_LAMP_X (the lamps
# of the bits 04000 down to 01), LAMP_ROW_Y and the lamps BANK_LAMP,
# REG_A_LAMP, REG_P_LAMP, REG_W_LAMP, RUN_STOP_LAMP, STORE_LAMP, FETCH_LAMP,
# LOAD_LAMP and RUN_LAMP ("x y" each), as the panel's own tables give them.
load_panel_geometry() {
    local tool="$BUILD_DIR/h112_panel_geometry" geometry
    [[ -x "$tool" ]] || fail "$tool is not built"
    geometry=$("$tool") || fail "$tool failed"
    eval "$geometry"
}

# Whether the lamp at "x y" is lit: its "###" leaves ink in a box of
# `w` x `h` (default 24 x 12) at it.
lamp_lit() {
    local id=$1 at=$2 w=${3:-24} h=${4:-12} x y
    read -r x y <<<"$at"
    has_ink "$id" "$x" "$y" "$w" "$h"
}

# Clicks the client-area point (x, y) of a window, as click_at does, but
# also where the pointer already stands (there xdotool's --sync would wait
# many seconds for a motion that never comes), and without xdotool's pause
# of 100 ms after a click.
click_in() {
    local id=$1 x=$2 y=$3 ox oy at
    read -r ox oy <<<"$(client_origin "$id")"
    x=$((ox + x)) y=$((oy + y))
    at=$(xdotool getmouselocation --shell | awk -F= '/^[XY]=/ {printf "%s ", $2}')
    if [[ "$at" == "$x $y " ]]; then
        xdotool click --delay 1 1
    else
        xdotool mousemove --sync "$x" "$y" click --delay 1 1
    fi
}

# Whether the window has the keyboard focus of the X server.
has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }

# Clicks the buttons `labels...` of the PanelWindow `panel` in turn.
press() {
    local panel=$1 label
    shift
    for label; do
        [[ -n "${PANEL_BUTTONS[$label]:-}" ]] || fail "the panel has no button '$label'"
        # shellcheck disable=SC2086
        click_in "$panel" ${PANEL_BUTTONS[$label]} || fail "could not click '$label'"
    done
}

# The labels of the bit buttons whose bits make up the octal value, the
# highest bit first: 0207 gives 8 3 2 1.
bit_buttons() {
    local value=$((8#$1)) n
    for ((n = 12; n >= 1; n--)); do
        if (((value >> (n - 1)) & 1)); then echo "$n"; fi
    done
}

# Sets register A, P or W from the panel: its REG button, CLEAR, and the bit
# buttons of the octal value.
set_register() {
    local panel=$1 register=$2 octal=$3 bits
    mapfile -t bits < <(bit_buttons "$octal")
    press "$panel" "REG $register" CLEAR "${bits[@]}"
}

# What the lamp row shows, as five octal digits: the bank lamp is the
# bit 010000, the bit lamps the bits 04000 down to 01. A lamp is lit when
# its "###" leaves ink in the box of 24 x 12 at the lamp.
lamp_row() {
    local panel=$1 value=0 i
    lamp_lit "$panel" "$BANK_LAMP" && value=$((value | 010000))
    for i in "${!BIT_LAMP_X[@]}"; do
        lamp_lit "$panel" "${BIT_LAMP_X[i]} $LAMP_ROW_Y" && value=$((value | (04000 >> i)))
    done
    printf '%05o\n' "$value"
}

# Waits up to 5 s for the lamp row to show the five octal digits `want`;
# otherwise fails, saying what was being looked at.
expect_lamp_row() {
    local panel=$1 want=$2 what=$3 got deadline=$((SECONDS + 5))
    while got=$(lamp_row "$panel") && [[ "$got" != "$want" ]] && ((SECONDS < deadline)); do
        sleep 0.1
    done
    [[ "$got" == "$want" ]] || fail "$what: the lamp row shows $got, expected $want"
    note "$what: the lamp row shows $got"
}

# --- Typing ---------------------------------------------------------------------------

# The pause between two keys, as a quick typist.
readonly KEY_DELAY_MS=30

# Replaces the text of the edit field of a Cassette or Break window (the
# field at (50, 5), 100 x 25) with `text`, typed.
type_into_field() {
    local id=$1 text=$2
    click_in "$id" 100 17
    wait_until 5 has_focus "$id" || fail "a click into the field did not give window $id the keyboard"
    xdotool key --delay $KEY_DELAY_MS ctrl+a BackSpace || fail "xdotool could not clear the field"
    xdotool type --delay $KEY_DELAY_MS "$text" || fail "xdotool could not type '$text'"
}

# --- The Debugger window -------------------------------------------------------------------

# The colours of the line at P and of a breakpoint's mark in the Debugger's
# code view (kCurrentLine and kBreakpointMark in app/debugger_models.cpp).
readonly DEBUGGER_CURRENT_LINE='#FFE08A' DEBUGGER_BREAKPOINT='#CC0000'

# The pixels of `colour` in the client-area box (x, y, w, h) of a window,
# one "x y" a line, relative to the box.
pixels_of() {
    local id=$1 x=$2 y=$3 w=$4 h=$5 colour=$6 ox oy
    read -r ox oy <<<"$(client_origin "$id")"
    timeout 20 import -window root -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage -depth 8 txt:- |
        awk -v colour="$colour" 'index($0, colour) { split($1, at, "[,:]"); print at[1], at[2] }'
}

# Where the Debugger window `id` highlights the line at P: "x y h", the left
# end of the line (its margin), its top and its height in client pixels.
# Fails when no line is highlighted.
current_line() {
    local id=$1 h
    h=$(xwininfo -id "$id" | awk '/^ *Height:/ {print $NF}')
    pixels_of "$id" 0 0 160 "$h" "$DEBUGGER_CURRENT_LINE" |
        awk 'NR == 1 { left = $1; top = $2; bottom = $2 }
             { if ($1 < left) left = $1; if ($2 < top) top = $2; if ($2 > bottom) bottom = $2 }
             END { if (NR == 0) exit 1; print left, top, bottom - top + 1 }'
}

# Whether the code view marks a breakpoint on the line of height `h` whose
# margin begins at (x, y).
breakpoint_marked() {
    local id=$1 x=$2 y=$3 h=$4
    [[ -n "$(pixels_of "$id" "$x" "$y" "$h" "$h" "$DEBUGGER_BREAKPOINT")" ]]
}

# Sets from the keyboard (Alt+K) how many MB the history of the Debugger
# window, which has the keyboard, may take.
keep_history() {
    xdotool key --delay $KEY_DELAY_MS alt+k ctrl+a && xdotool type --delay $KEY_DELAY_MS "$1" &&
        xdotool key Return || fail "xdotool could not set the history's memory"
}

# Clicks the code view's margin on the line of height `h` whose margin
# begins at (x, y), and waits for the breakpoint's mark to show there.
set_breakpoint_on_line() {
    local id=$1 x=$2 y=$3 h=$4
    click_in "$id" $((x + h / 2)) $((y + h / 2))
    wait_until 5 breakpoint_marked "$id" "$x" "$y" "$h" ||
        fail "a click in the margin at y = $y marked no breakpoint"
}

# Gives the Debugger window the keyboard with a click on its status line,
# at the foot of the window.
focus_debugger() {
    local id=$1 h
    h=$(xwininfo -id "$id" | awk '/^ *Height:/ {print $NF}')
    click_in "$id" 100 $((h - 12))
    wait_until 5 has_focus "$id" || fail "a click did not give the Debugger window the keyboard"
}

# Waits up to 5 s for the Debugger window to highlight the line whose top
# is at `want_y`; otherwise fails, saying what was being looked at.
expect_current_line_at() {
    local id=$1 want_y=$2 what=$3 x y h deadline=$((SECONDS + 5))
    while read -r x y h <<<"$(current_line "$id")" && [[ "$y" != "$want_y" ]] &&
        ((SECONDS < deadline)); do
        sleep 0.1
    done
    [[ "$y" == "$want_y" ]] || fail "$what: the highlighted line stands at y = ${y:-none}, expected $want_y"
    note "$what: the highlighted line stands at y = $y"
}
