#!/usr/bin/env bash
# Soak: the real program (BUILD_DIR/h112) worked at random for a given
# time under an X server of its own (Xvfb) and openbox, while programs run
# and print. Not part of the normal test run.
#
#   tests/soak/soak.sh [BUILD_DIR [SECONDS [SEED]]]
#
#   BUILD_DIR  the build to soak (default build/; build-san/ for the
#              sanitizer build that .ci/run makes)
#   SECONDS    how long to work the program (default 600)
#   SEED       the seed of the random choices (default: from the clock);
#              the same seed makes the same choices
#
# It starts from a memory image holding a printing loop (assembled here with
# h112-asm, also kept as the tape soakloop.112) and the program library's
# tapes (BUILD_DIR/tapes, copied into the working directory), and then, until
# the time is up, picks one action after another: a click on a panel button,
# a line typed on the teletype, a paste (xclip or xsel; without either the
# pastes are skipped, and it says so), a Speed or a Screen Size choice (a
# Screen Size after 30 s and then at most every two minutes, as each
# opens a new set of windows), a tape name typed into the Cassette window, the Break window
# opened, given an address and closed, a program loaded from its tape and
# run, or a pause. It fails at once when the program ends or a sanitizer
# reports. Every 5 s it samples the program's resident set (VmRSS).
#
# At the end: RN/STP stops a run of the printing loop at once (the run lamp
# dark within a second), a Close ends the program within a second with
# status 0, and mainmem.112 then holds 8192 numbers.
#
# Output: a summary on standard output and in
# BUILD_DIR/e2e-artifacts/soak/: summary.txt, rss.txt (seconds, VmRSS in
# kB), actions.log (every action with its time) and h112.log (what the
# program wrote). Exit status 0 when every check passed.
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
case "${1:-}" in -h | --help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;; esac
build=${1:-$source_dir/build}
seconds=${2:-600}
seed=${3:-$(($(date +%s) % 32768))}
[[ "$seconds" =~ ^[0-9]+$ && "$seed" =~ ^[0-9]+$ ]] || { echo "usage: $0 [BUILD_DIR [SECONDS [SEED]]]" >&2; exit 2; }
source "$source_dir/tests/e2e/lib/x_session.sh"
x_session_init "$build" "$source_dir" soak
command -v import >/dev/null || fail "ImageMagick's import is not installed"
RANDOM=$seed

SAMPLER_PID=
soak_cleanup() {
    local status=$?
    ((status != 0)) && [[ -n "${DISPLAY:-}" ]] && timeout 20 import -window root "$ARTIFACTS/failure.png" 2>/dev/null
    [[ -n "$SAMPLER_PID" ]] && kill "$SAMPLER_PID" 2>/dev/null && wait "$SAMPLER_PID" 2>/dev/null
    [[ -n "${H112_LOG:-}" && -f "$H112_LOG" ]] && cp "$H112_LOG" "$ARTIFACTS/h112.log"
    x_session_cleanup
}
trap soak_cleanup EXIT

readonly PANEL="Honeywell H-112" MENU="*** Honeywell Corvane ***" DISPLAY_WINDOW="TTY / DG Video Display"
readonly BACKDROP="Corvane " BOX="H-112" SCREEN_SIZE_EVERY=120 RSS_EVERY=5
readonly LAMP_W=30 LAMP_H=14
readonly TAPES=(hello echo display tapewrite taperead upper monitor guess)
readonly BUTTONS=("REG A" "REG P" "REG W" CLEAR RN/STP STORE FETCH LOAD START "M CLR"
    13 12 11 10 9 8 7 6 5 4 3 2 1)

paste_tool=
if command -v xclip >/dev/null; then
    paste_tool=xclip
elif command -v xsel >/dev/null; then
    paste_tool=xsel
fi

actions_log=$ARTIFACTS/actions.log
: >"$actions_log"
declare -A done_count=()
begin=$SECONDS
started=$(date -u '+%Y-%m-%d %H:%M UTC')
log_action() {
    done_count[$1]=$((${done_count[$1]:-0} + 1))
    printf '%5d %s %s\n' $((SECONDS - begin)) "$1" "${2:-}" >>"$actions_log"
}

roll() { echo $((RANDOM % $1)); }
pick() { local n=$#; shift $((RANDOM % n)); echo "$1"; }

# Text as an operator types it: words of letters and digits.
random_text() {
    local words=$((1 + RANDOM % 4)) text="" i j
    local letters=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789
    for ((i = 0; i < words; i++)); do
        ((i > 0)) && text+=" "
        for ((j = 0; j < 1 + RANDOM % 7; j++)); do text+=${letters:RANDOM % ${#letters}:1}; done
    done
    echo "$text"
}

# --- The newest set of windows -------------------------------------------------------------

# The ids of the visible windows captioned `caption`, one a line, sorted.
ids_of() { windows_captioned "$1" | sort; }

# The window captioned `caption` that is not among the ids `old` (or the
# only one); waits up to 10 s for it.
newest() {
    local caption=$1 old=${2:-} id tries=100
    while ((tries-- > 0)); do
        id=$(comm -13 <(echo "$old") <(ids_of "$caption") | sed '/^$/d' | tail -n 1)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

find_set() {
    local old_panels=$1 old_menus=$2 old_displays=$3 old_cassettes=$4
    panel=$(newest "$PANEL" "$old_panels") || fail "no new PanelWindow"
    menu=$(newest "$MENU" "$old_menus") || fail "no new MenuWindow"
    display=$(newest "$DISPLAY_WINDOW" "$old_displays") || fail "no new DisplayWindow"
    cassette=$(newest "Cassette" "$old_cassettes") || fail "no new CassetteWindow"
    local id
    for id in "$menu" "$display" "$panel" "$cassette"; do xdotool windowraise "$id" 2>/dev/null; done
}

lit() { lamp_lit "$panel" "$1" $LAMP_W $LAMP_H; }
run_lamp_lit() { lit "$RUN_LAMP"; }
# The Break window of the newest set: the older sets' stay open behind the
# newest backdrop.
old_breaks=
break_window() { comm -13 <(echo "$old_breaks") <(ids_of Break) | sed '/^$/d' | tail -n 1; }

# Whether the backdrop stands in front of every other window of the
# program; then it is recorded with a picture, and the newest set is
# raised again.
backdrop_seen=0
backdrop_in_front() {
    local top
    top=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*# //; s/, /\n/g' | tail -n 1)
    [[ -n "$top" && "$(xdotool getwindowname "$top" 2>/dev/null)" == "$BACKDROP"* ]] || return 1
    backdrop_seen=$((backdrop_seen + 1))
    screenshot "$ARTIFACTS/backdrop-$backdrop_seen.png"
    note "the backdrop came in front of the windows after: $(tail -n 1 "$actions_log")"
    local id
    for id in "$menu" "$display" "$panel" "$cassette" $(break_window); do xdotool windowraise "$id" 2>/dev/null; done
    return 0
}

# A box the soak did not ask for: recorded with a picture, then left with
# Escape. Returns whether there was one.
box_seen=0
dismiss_box() {
    local box
    box=$(windows_captioned "$BOX" | head -n 1)
    [[ -n "$box" ]] || return 1
    box_seen=$((box_seen + 1))
    screenshot "$ARTIFACTS/box-$box_seen.png"
    note "an unexpected box came up ($ARTIFACTS/box-$box_seen.png); Escape"
    xdotool windowactivate --sync "$box" key Escape 2>/dev/null
    sleep 0.3
    return 0
}

sanitizer_reported() { grep -qE 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:' "$H112_LOG"; }

# --- The actions ------------------------------------------------------------------------

act_click() {
    local button
    button=$(pick "${BUTTONS[@]}")
    press "$panel" "$button"
    log_action click "$button"
}

act_type() {
    local text
    text=$(random_text)
    click_in "$display" 400 150
    if (($(roll 3) == 0)); then
        xdotool type --delay $KEY_DELAY_MS "$text" && xdotool key Return
    else
        xdotool type --delay $KEY_DELAY_MS "$text"
    fi
    log_action type "$text"
}

act_paste() {
    [[ -n "$paste_tool" ]] || return 0
    local text target
    text="$(random_text)"$'\n'"$(random_text)"$'\n'
    case $paste_tool in
        xclip) printf '%s' "$text" | xclip -selection clipboard 2>/dev/null ;;
        xsel) printf '%s' "$text" | xsel --clipboard --input 2>/dev/null ;;
    esac
    target=$(pick panel display)
    if [[ $target == display ]]; then
        click_in "$display" 400 150
    else
        press "$panel" "REG A"  # hands the keyboard to the panel
    fi
    xdotool key "$(pick ctrl+v shift+Insert)"
    log_action paste "into the $target: ${text//$'\n'/|}"
}

act_speed() {
    local item
    item=$((1 + $(roll 7)))
    pick_menu_item "$menu" 110 "$item"
    log_action speed "item $item"
}

last_screen_size=$((SECONDS - SCREEN_SIZE_EVERY + 30))  # the first after 30 s
act_screen_size() {
    ((SECONDS - last_screen_size >= SCREEN_SIZE_EVERY)) || return 0
    local item old_panels old_menus old_displays old_cassettes
    item=$((1 + $(roll 2)))
    old_panels=$(ids_of "$PANEL") old_menus=$(ids_of "$MENU")
    old_displays=$(ids_of "$DISPLAY_WINDOW") old_cassettes=$(ids_of Cassette)
    old_breaks=$(ids_of Break)
    pick_menu_item "$menu" 40 "$item"
    find_set "$old_panels" "$old_menus" "$old_displays" "$old_cassettes"
    # The machine starts afresh with REG P selected; then the windows stand.
    wait_until 5 lit "$REG_P_LAMP" || fail "the new PanelWindow does not show REG P selected"
    sleep 0.5
    last_screen_size=$SECONDS
    log_action screen-size "item $item: $(ids_of "$PANEL" | wc -l) sets of windows"
}

act_cassette() {
    local name
    name=$(pick "${TAPES[@]}" soakloop soak .soak ".$(pick "${TAPES[@]}")" "scratch$(roll 5)")
    type_into_field "$cassette" "$name"
    log_action cassette "$name"
}

act_break() {
    local brk address
    brk=$(break_window)
    if [[ -z "$brk" ]]; then
        press "$panel" "REG W" 13
        wait_until 3 test -n "$(break_window)" || { log_action break "did not open"; return 0; }
        log_action break open
    elif (($(roll 3) == 0)); then
        if (($(roll 2) == 0)); then request_close "$brk"; else press "$panel" "REG W" 13; fi
        log_action break close
    else
        address=$(printf '%o' $((RANDOM % 8192)))
        (($(roll 4) == 0)) && address=
        type_into_field "$brk" "$address"
        log_action break "address '$address'"
    fi
}

# Loads a program from its tape (a fresh copy) and runs it: the run mode
# and the STORE and FETCH modes left, LOAD on, START; then RN/STP, START.
run_program() {
    local name=$1
    if [[ $name == soakloop ]]; then
        cp "$SESSION_TMP/soakloop.112" "$dir/soakloop.112"
    else
        cp "$BUILD_DIR/tapes/$name.112" "$dir/$name.112"
    fi
    type_into_field "$cassette" "$name"
    lit "$RUN_STOP_LAMP" && press "$panel" RN/STP
    lit "$STORE_LAMP" && press "$panel" STORE
    lit "$FETCH_LAMP" && press "$panel" FETCH
    lit "$LOAD_LAMP" || press "$panel" LOAD
    press "$panel" START RN/STP START
}

act_run() {
    local name
    name=$(pick soakloop soakloop "${TAPES[@]}")
    run_program "$name"
    log_action run "$name"
}

act_pause() {
    local tenths=$((5 + $(roll 16)))
    sleep "$((tenths / 10)).$((tenths % 10))"
    log_action pause "${tenths}00 ms"
}

# --- Start-up --------------------------------------------------------------------------

dir=$SESSION_TMP/work
mkdir -p "$dir"
cat >"$SESSION_TMP/soakloop.asm" <<'EOF'
; Prints a line and its number, 0 to 7, over and over, without end.
        *0200
START:  LDA TEXTAT
        STA NEXT
LOOP:   LDA I NEXT
        SKNZ
        JMP LINE
        PRT
        JMP .-1
        ISZ NEXT
        JMP LOOP
LINE:   ISZ COUNT
        LDA COUNT
        AND SEVEN
        ADD ZERO
        PRT
        JMP .-1
        LDA CR
        PRT
        JMP .-1
        JMP START
NEXT:   0
COUNT:  0
SEVEN:  7
ZERO:   '0'
CR:     13
TEXTAT: TEXT1
TEXT1:  TEXT "THE SOAK PRINTS LINE "
        0
EOF
"$BUILD_DIR/h112-asm" "$SESSION_TMP/soakloop.asm" --image "$dir/mainmem.112" -o "$SESSION_TMP/soakloop.112" ||
    fail "the printing loop does not assemble"
for name in "${TAPES[@]}"; do
    [[ -f "$BUILD_DIR/tapes/$name.112" ]] || fail "no tape $BUILD_DIR/tapes/$name.112"
done

start_xvfb
start_openbox
start_h112 "$dir"
find_set "" "" "" ""
wait_until 5 lit "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
set_register "$panel" P 0200
press "$panel" RN/STP START
wait_until 5 run_lamp_lit || fail "the printing loop did not start"
note "seed $seed; ${seconds} s; pastes: ${paste_tool:-none (neither xclip nor xsel is installed: pastes skipped)}"

(
    while kill -0 "$H112_PID" 2>/dev/null; do
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$H112_PID/status" 2>/dev/null)
        [[ -n "$rss" ]] && echo "$((SECONDS - begin)) $rss"  # the seconds of actions.log
        sleep "$RSS_EVERY"
    done
) >"$ARTIFACTS/rss.txt" &
SAMPLER_PID=$!

# --- The soak ------------------------------------------------------------------------

deadline=$((SECONDS + seconds))
while ((SECONDS < deadline)); do
    r=$(roll 100)
    if ((r < 30)); then
        act_click
    elif ((r < 45)); then
        act_type
    elif ((r < 53)); then
        act_paste
    elif ((r < 58)); then
        act_speed
    elif ((r < 60)); then
        act_screen_size
    elif ((r < 68)); then
        act_cassette
    elif ((r < 76)); then
        act_break
    elif ((r < 86)); then
        act_run
    else
        act_pause
    fi
    h112_running || fail "the program ended during the soak (last: $(tail -n 1 "$actions_log"))"
    sanitizer_reported && fail "a sanitizer reported (last action: $(tail -n 1 "$actions_log"))"
    dismiss_box
    backdrop_in_front
done
note "soaked for $((SECONDS - begin)) s"
screenshot "$ARTIFACTS/soaked.png"

# --- The checks at the end ---------------------------------------------------------------

for brk in $(ids_of Break); do request_close "$brk"; done
wait_until 5 test -z "$(ids_of Break)" || fail "the Break windows did not close"
dismiss_box
run_program soakloop
wait_until 5 run_lamp_lit || fail "the printing loop did not run at the end"
sleep 2
press "$panel" RN/STP
stop_start=$(date +%s%N)
while run_lamp_lit && (($(date +%s%N) - stop_start < 3000000000)); do :; done
stop_ms=$((($(date +%s%N) - stop_start) / 1000000))
run_lamp_lit && fail "RN/STP did not stop the run: the run lamp is still lit after $stop_ms ms"
((stop_ms <= 1000)) || fail "the run lamp went dark only $stop_ms ms after RN/STP"
note "RN/STP: the run lamp dark within $stop_ms ms"

request_close "$panel"
close_start=$(date +%s%N)
while h112_running && (($(date +%s%N) - close_start < 5000000000)); do sleep 0.01; done
close_ms=$((($(date +%s%N) - close_start) / 1000000))
h112_running && fail "the program did not end within 5 s of the close"
((close_ms <= 1000)) || fail "the program ended only $close_ms ms after the close"
expect_exit 0 5
note "Close: the program ended within $close_ms ms, status 0"
numbers=$(tr -s ' \t\r\n' '\n\n\n\n' <"$dir/mainmem.112" | sed '/^$/d' | wc -l)
((numbers == 8192)) || fail "mainmem.112 holds $numbers numbers, not 8192"
sanitizer_reported && fail "a sanitizer reported"

# --- The summary ----------------------------------------------------------------------

kill "$SAMPLER_PID" 2>/dev/null
wait "$SAMPLER_PID" 2>/dev/null
SAMPLER_PID=
{
    echo "soak of $BUILD_DIR/h112: $seconds s, seed $seed, started $started"
    total=0
    for kind in "${!done_count[@]}"; do total=$((total + done_count[$kind])); done
    echo "actions: $total"
    for kind in $(printf '%s\n' "${!done_count[@]}" | sort); do printf '  %-12s %6d\n' "$kind" "${done_count[$kind]}"; done
    [[ -z "$paste_tool" ]] && echo "  (pastes skipped: neither xclip nor xsel is installed)"
    echo "unexpected boxes: $box_seen"
    echo "backdrop in front of the windows: $backdrop_seen times"
    echo "sets of windows at the end: $(grep -c screen-size "$actions_log" | awk '{ print $1 + 1 }')"
    awk 'NR == 1 { first = $2; min = $2 } { if ($2 < min) min = $2; if ($2 > max) max = $2; last = $2; t = $1 }
         END { printf "VmRSS (kB): first %d, min %d, max %d, last %d, over %d s in %d samples\n", first, min, max, last, t, NR }' \
        "$ARTIFACTS/rss.txt"
    # Each Screen Size opens a new set of windows and keeps the old ones: the
    # resident set within each set's time (from 10 s after it opened) shows
    # growth that is not theirs.
    echo "VmRSS (kB) while each set of windows was the newest (first and last sample, growth):"
    awk 'NR == FNR { if ($2 == "screen-size") at[++n] = $1; next }
         { s = 0; settling = 0
           for (k = 1; k <= n; k++) if ($1 >= at[k]) { s = k; settling = $1 < at[k] + 10 }
           if (settling) next
           if (!(s in first)) { first[s] = $2; from[s] = $1 } last[s] = $2; to[s] = $1 }
         END { for (k = 0; k <= n; k++) if (k in first)
                 printf "  set %d, %3d-%3d s: %8d %8d %+7d\n", k + 1, from[k], to[k], first[k], last[k], last[k] - first[k] }' \
        "$actions_log" "$ARTIFACTS/rss.txt"
    echo "VmRSS (kB) by minute:"
    awk '{ m = int($1 / 60); v[m] = $2 } END { for (k = 0; k in v; k++) printf "  %3d min %8d\n", k, v[k] }' "$ARTIFACTS/rss.txt"
    echo "RN/STP: run lamp dark within $stop_ms ms; Close: ended within $close_ms ms, status 0"
    echo "mainmem.112: $numbers numbers"
    echo "outcome: PASS"
} | tee "$ARTIFACTS/summary.txt"
