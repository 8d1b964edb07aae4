#!/usr/bin/env bash
# Benchmarks of the whole windowed program, h112, on an X server of its own
# (Xvfb): what the program costs from outside, measured through the
# process's own CPU time and memory.
#
#   start-up   from the fork until the PanelWindow shows its REG P lamp
#              (bench/startup_probe.c looks every millisecond), without and
#              with a window manager (openbox); then the resident set after
#              2 s at rest
#   idle       CPU over 10 s at rest after start-up, and again after a run
#   key wait   programs/key_wait.112 (a keyboard read and a jump back) run
#              from 0200 with the panel's buttons; CPU over 5 s with nothing
#              typed at "3 Standard", then at "6 Superfast" and "0 Slowest"
#              chosen from the Speed menu; then a key typed is echoed
#   key to pixels  programs/key_wait.112 run the same way, at "3 Standard"
#              and "6 Superfast": bench/key_probe.c presses 200 letter keys
#              through the X server's test extension and looks at the
#              DisplayWindow's current line without a pause until the echo
#              changes its pixels: median and maximum from the press
#   printing   programs/print_lines.112 run the same way at "3 Standard";
#              CPU over 5 s (goal 10 %); then programs/print_codes.112 (200,000
#              characters in lines of 64, then HLT) at "6 Superfast" chosen
#              from the Speed menu: characters a second, from START until
#              the run lamp is dark again
#
# CPU is the time the scheduler gave all the program's threads
# (/proc/PID/task/*/schedstat), as a share of one core over the wall time.
# The X server's share over the same time is shown beside it; it is not
# the program's and is not held against a goal.
#
# Usage: bench/process_bench.sh BUILD_DIR [STARTS]   (STARTS: start-ups timed, default 5)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/.." && pwd)
source "$source_dir/tests/e2e/lib/x_session.sh"
x_session_init "${1:?usage: bench/process_bench.sh BUILD_DIR [STARTS]}" "$source_dir" process_bench
starts=${2:-5}
command -v import >/dev/null || fail "ImageMagick's import is not installed"
cc -O2 -o "$SESSION_TMP/startup_probe" "$here/startup_probe.c" -lX11 ||
    fail "cannot build bench/startup_probe.c"
cc -O2 -o "$SESSION_TMP/key_probe" "$here/key_probe.c" -lX11 -l:libXtst.so.6 ||
    fail "cannot build bench/key_probe.c"

readonly STARTUP_GOAL_MS=300 RSS_GOAL_MB=120 IDLE_GOAL=1 KEY_WAIT_GOAL=5 PRINT_GOAL=10
# A key's echo on the screen: at most this long beyond the printer delay of
# the speed (50 passes of print_delay ns: 7.5 ms at "3 Standard").
readonly KEY_PIXELS_GOAL_MS=2 KEYS_TIMED=200
# Characters a second the program printed at "6 Superfast" before the
# printer delay spared its looks at the window system and the backend its
# drawing of whole lines (6,260 to 6,320 measured by the section below on
# the development machine, Release build): the goal is 5 times as many.
readonly PLAIN_SUPERFAST_CPS=6300 SUPERFAST_GOAL_RATIO=5
SUMMARY=()
MET=0
GOALS=0

# Nanoseconds the scheduler ran all threads of the process (0 once it is
# gone), summed in the shell's own 64-bit integers: exact, where awk's
# printf "%d" stops at 2^31 (2.1 s) in mawk and its doubles are exact only
# to 2^53.
cpu_ns() {
    local sum=0 task ns _
    for task in /proc/"$1"/task/*/schedstat; do
        { read -r ns _ <"$task"; } 2>/dev/null && ((sum += ns))
    done
    echo "$sum"
}

now_ns() { date +%s%N; }

# The CPU share of the program, and of the X server beside it, over
# `seconds`, as "program xserver" in percent of one core.
cpu_shares() {
    local pid=$1 seconds=$2 p0 x0 t0 p1 x1 t1
    p0=$(cpu_ns "$pid") x0=$(cpu_ns "$XVFB_PID") t0=$(now_ns)
    sleep "$seconds"
    p1=$(cpu_ns "$pid") x1=$(cpu_ns "$XVFB_PID") t1=$(now_ns)
    awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t=$((t1 - t0)) \
        'BEGIN { printf "%.2f %.2f\n", 100 * p / t, 100 * x / t }'
}

# Records a goal: what, the figure, the goal, and whether it was met.
verdict() {
    local what=$1 figure=$2 goal=$3 met=$4 line
    line=$(printf '%-30s %-64s %-18s %s' "$what" "$figure" "$goal" \
        "$([[ $met == 1 ]] && echo PASS || echo MISS)")
    SUMMARY+=("$line")
    echo "$line"
    ((GOALS += 1))
    [[ $met == 1 ]] && ((MET += 1))
    return 0
}

below() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? 1 : 0 }'; }

# "= R x limit": the figure against its goal's limit.
of_limit() { awk -v a="$1" -v b="$2" 'BEGIN { printf "= %.2f x limit", a / b }'; }

# Best and median of numbers, "best median".
best_median() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%s %s\n", v[1], v[int((NR + 1) / 2)] }'
}

measure_cpu() {
    local what=$1 seconds=$2 goal=$3 program xserver
    read -r program xserver <<<"$(cpu_shares "$H112_PID" "$seconds")"
    verdict "$what" "$program % of a core $(of_limit "$program" "$goal") (X server $xserver %)" \
        "< $goal % of a core" "$(below "$program" "$goal")"
}

fresh_dir() {
    local dir="$SESSION_TMP/$1"
    rm -rf "$dir"
    mkdir -p "$dir"
    if [[ -n "${2:-}" ]]; then
        cp "$source_dir/programs/$2" "$dir/mainmem.112" || fail "no programs/$2"
    else
        memory_image >"$dir/mainmem.112"
    fi
    echo "$dir"
}

stop_h112() {
    kill "$H112_PID" 2>/dev/null
    wait "$H112_PID" 2>/dev/null
    H112_PID=
}

# Starts the program in `dir` and waits until its panel shows the REG P lamp.
start_at_rest() {
    start_h112 "$1"
    panel=$(find_window "Honeywell H-112")
    [[ -n "$panel" ]] || fail "no PanelWindow"
    wait_until 10 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
}

run_lamp_lit() { lamp_lit "$panel" "$RUN_LAMP" 30 14; }
not() { ! "$@"; }

# Runs the program in memory from 0200 as the operator does.
run_from_0200() {
    set_register "$panel" P 0200
    press "$panel" RN/STP START
    wait_until 5 run_lamp_lit || fail "START did not light the run lamp"
}

# Chooses item `n` (0 to 6) of the Speed menu: a click on the menu's title,
# then the keyboard, which does not depend on where the items stand.
choose_speed() {
    local n=$1 menu ox oy i
    menu=$(find_window "*** Honeywell Corvane ***")
    [[ -n "$menu" ]] || fail "no MenuWindow"
    read -r ox oy <<<"$(client_origin "$menu")"
    # "Speed" is the second title of the menu bar, right of "Screen Size".
    xdotool mousemove --sync $((ox + 110)) $((oy + 10)) click 1 || fail "cannot open the Speed menu"
    sleep 0.3
    for ((i = 0; i <= n; i++)); do xdotool key Down; done
    xdotool key Return
    sleep 0.3
}

startups() {
    local label=$1 i out lamps=() rss=() best median
    for ((i = 0; i < starts; i++)); do
        out=$("$SESSION_TMP/startup_probe" "$H112" "$(fresh_dir startup)" 2) ||
            fail "start-up probe failed"
        lamps+=("$(sed 's/.*lamp_ms=\([0-9.]*\).*/\1/' <<<"$out")")
        rss+=("$(sed 's/.*rss_kb=\([0-9]*\).*/\1/' <<<"$out")")
        note "start-up $label: $out"
    done
    read -r best median <<<"$(printf '%s\n' "${lamps[@]}" | best_median)"
    verdict "start-up $label" \
        "median $median ms $(of_limit "$median" $STARTUP_GOAL_MS) (best $best, $starts starts)" \
        "< $STARTUP_GOAL_MS ms" "$(below "$median" "$STARTUP_GOAL_MS")"
    read -r best median <<<"$(printf '%s\n' "${rss[@]}" | best_median)"
    local mb
    mb=$(awk -v k="$median" 'BEGIN { printf "%.1f", k / 1024 }')
    verdict "resident set $label" "median $mb MB $(of_limit "$mb" $RSS_GOAL_MB) (VmRSS after 2 s)" \
        "< $RSS_GOAL_MB MB" "$(below "$mb" "$RSS_GOAL_MB")"
}

start_xvfb
startups "Xvfb"
start_openbox
startups "Xvfb+openbox"

# At rest after start-up.
start_at_rest "$(fresh_dir idle)"
sleep 2
measure_cpu "idle after start-up" 10 $IDLE_GOAL
stop_h112

# Waiting for a key, at three speeds; then a key, then at rest after the run.
start_at_rest "$(fresh_dir key_wait key_wait.112)"
display=$(find_window "TTY / DG Video Display")
run_from_0200
sleep 1
measure_cpu "key wait 3 Standard" 5 $KEY_WAIT_GOAL
choose_speed 6
measure_cpu "key wait 6 Superfast" 5 $KEY_WAIT_GOAL
choose_speed 0
measure_cpu "key wait 0 Slowest" 5 $KEY_WAIT_GOAL
choose_speed 3
run_lamp_lit || fail "the run ended while the Speed menu was used"
has_ink "$display" 0 0 60 14 && fail "the DisplayWindow shows text before a key was typed"
press "$panel" "REG A"  # the keyboard back to the panel
xdotool type --delay 30 x || fail "xdotool could not type"
wait_until 5 has_ink "$display" 0 0 60 14 || fail "the typed key was not echoed"
note "a key typed during the wait was read and echoed"
press "$panel" RN/STP
wait_until 5 not run_lamp_lit || fail "RN/STP did not stop the run"
sleep 2
measure_cpu "idle after a run" 10 $IDLE_GOAL
stop_h112

# A key to the pixels of its echo, at "3 Standard" and "6 Superfast".
key_to_pixels() {
    local speed=$1 label=$2 delay_ms=$3 out median max lost limit
    choose_speed "$speed"
    press "$panel" "REG A"  # the keyboard back to the panel
    sleep 0.5
    out=$("$SESSION_TMP/key_probe" "$display" $KEYS_TIMED "$KEY_LINE") || fail "the key probe failed"
    note "key to pixels $label: $out"
    KEY_LINE=$(($(sed 's/.*line=\([0-9]*\).*/\1/' <<<"$out") + 1))
    median=$(sed 's/.*median_ms=\([0-9.]*\).*/\1/' <<<"$out")
    max=$(sed 's/.*max_ms=\([0-9.]*\).*/\1/' <<<"$out")
    lost=$(sed 's/.*lost=\([0-9]*\).*/\1/' <<<"$out")
    limit=$(awk -v a="$delay_ms" -v b=$KEY_PIXELS_GOAL_MS 'BEGIN { print a + b }')
    verdict "key to pixels $label" \
        "median $median, max $max ms $(of_limit "$max" "$limit"), $lost lost" \
        "max <= $limit ms" "$(awk -v m="$max" -v l="$limit" -v lost="$lost" \
            'BEGIN { print (m <= l && lost == 0) ? 1 : 0 }')"
}
KEY_LINE=0  # the teletype's line the next probe types on
start_at_rest "$(fresh_dir key_pixels key_wait.112)"
display=$(find_window "TTY / DG Video Display")
run_from_0200
sleep 1
key_to_pixels 3 "3 Standard" 7.5
key_to_pixels 6 "6 Superfast" 0
measure_cpu "key wait after keys 6 Superfast" 5 $KEY_WAIT_GOAL
stop_h112

# Printing at "3 Standard".
start_at_rest "$(fresh_dir printing print_lines.112)"
display=$(find_window "TTY / DG Video Display")
run_from_0200
sleep 1
measure_cpu "printing 3 Standard" 5 $PRINT_GOAL
wait_until 5 has_ink "$display" 0 0 60 14 || fail "nothing was printed"
screenshot "$ARTIFACTS/printing.png"
stop_h112

# Printing at "6 Superfast" as fast as the program prints: the run lamp
# is looked at without a pause between looks (each takes some tens of
# milliseconds) until it is dark.
start_at_rest "$(fresh_dir superfast print_codes.112)"
choose_speed 6
set_register "$panel" P 0200
press "$panel" RN/STP
began=$(now_ns)
press "$panel" START
wait_until 5 run_lamp_lit || fail "START did not light the run lamp"
deadline=$((SECONDS + 120))
while run_lamp_lit; do ((SECONDS < deadline)) || fail "the printing did not end in 120 s"; done
ended=$(now_ns)
screenshot "$ARTIFACTS/printing_superfast.png"
read -r seconds cps ratio met <<<"$(awk -v ns=$((ended - began)) -v before=$PLAIN_SUPERFAST_CPS \
    -v goal=$SUPERFAST_GOAL_RATIO 'BEGIN {
        s = ns / 1e9; cps = 200000 / s
        printf "%.2f %.0f %.1f %d\n", s, cps, cps / before, (cps >= goal * before) }')"
verdict "printing 6 Superfast" \
    "$cps chars/s = $ratio x before ($PLAIN_SUPERFAST_CPS chars/s), 200,000 in $seconds s" \
    ">= $SUPERFAST_GOAL_RATIO x before" "$met"
stop_h112

echo
echo "Goals of the whole program (bench/process_bench.sh):"
printf '%s\n' "${SUMMARY[@]}"
echo "goals met: $MET of $GOALS"
