#!/usr/bin/env bash
# LIFE under h112-run: after a number of generations the video display's
# text is the board that a model of the game in awk computes from the same
# start: the glider gun, or the soup that the key's seed gives. The model
# knows the game's rule, the dead cells beyond the 64 x 20 edges, the gun as
# its usual run-length picture, and the soup's generator; the bottom row's
# text holds its first 63 cells (programs/src/life.asm says why).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
asm=$build/h112-asm

# model START GENS: the 20 rows after GENS generations from START ("gun" or
# "soup SEED").
model() {
    awk -v start="$1" -v gens="$2" '
    function alive(r, c) { return r >= 0 && r < 20 && c >= 0 && c < 64 && cell[r, c] }
    BEGIN {
        split(start, how, " ")
        if (how[1] == "gun") {
            # Gosper glider gun, its top left at row 1, column 1.
            rle = "24bo$22bobo$12b2o6b2o12b2o$11bo3bo4b2o12b2o$2o8bo5bo3b2o$" \
                  "2o8bo3bob2o4bobo$10bo5bo7bo$11bo3bo$12b2o!"
            r = 1; c = 1; n = 0
            for (i = 1; i <= length(rle); i++) {
                ch = substr(rle, i, 1)
                if (ch ~ /[0-9]/) { n = n * 10 + ch; continue }
                if (n == 0) n = 1
                if (ch == "b") c += n
                else if (ch == "o") { for (k = 0; k < n; k++) cell[r, c++] = 1 }
                else if (ch == "$") { r += n; c = 1 }
                n = 0
            }
        } else {
            # X = 5 X + 1 within 12 bits from the seed, row by row: a cell
            # is alive when the bit 04000 of its X is set.
            x = how[2]
            for (r = 0; r < 20; r++)
                for (c = 0; c < 64; c++) {
                    x = (5 * x + 1) % 4096
                    cell[r, c] = x >= 2048
                }
        }
        for (g = 0; g < gens; g++) {
            for (r = 0; r < 20; r++)
                for (c = 0; c < 64; c++) {
                    n = alive(r-1, c-1) + alive(r-1, c) + alive(r-1, c+1) + alive(r, c-1) \
                        + alive(r, c+1) + alive(r+1, c-1) + alive(r+1, c) + alive(r+1, c+1)
                    next_cell[r, c] = n == 3 || (n == 2 && cell[r, c])
                }
            for (r = 0; r < 20; r++)
                for (c = 0; c < 64; c++) cell[r, c] = next_cell[r, c]
        }
        for (r = 0; r < 20; r++) {
            line = ""
            for (c = 0; c < (r == 19 ? 63 : 64); c++) line = line (cell[r, c] ? "O" : " ")
            print line
        }
    }'
}

# run KEY GENS START: LIFE assembled with GENS generations, started with
# KEY, its display's text compared with the model's.
run_life() {
    local key=$1 gens=$2 start=$3
    sed "s/^GENS:   0 /GENS:   $gens/" "$source/programs/src/life.asm" >"$work/life.asm"
    grep -q "^GENS:   $gens" "$work/life.asm" || { fail "life.asm has no line 'GENS:   0 '"; return; }
    "$asm" "$work/life.asm" -I "$source/programs/lib" --image "$work/life.112" 2>"$work/stderr" ||
        { fail "life with GENS $gens does not assemble: $(head -3 "$work/stderr")"; return; }
    "$run" --image "$work/life.112" --start 200 --input "$key" --dump-text "$work/screen.txt" \
        >"$work/out" 2>"$work/stderr" || fail "life $key $gens: h112-run exited $?: $(cat "$work/stderr")"
    [[ "$(cat "$work/out")" == $'LIFE. G: A GLIDER GUN, R: A RANDOM SOUP.\n'"${key^^}" ]] ||
        fail "life $key $gens: the teletype printed $(printf %q "$(cat "$work/out")")"
    model "$start" "$gens" >"$work/want.txt"
    cmp -s "$work/want.txt" "$work/screen.txt" ||
        fail "life $key $gens: the screen differs from the model: $(diff "$work/want.txt" "$work/screen.txt" | head -12)"
}

# The gun: one generation, a full period (a glider on its way), and long
# enough for gliders to meet the bottom edge and turn into blocks there.
run_life g 1 gun
run_life g 30 gun
run_life g 160 gun
# The soup: under h112-run the key comes at once, after one count: seed 1.
run_life r 1 "soup 1"
run_life r 60 "soup 1"
# Another key asks again; then G starts the gun.
sed "s/^GENS:   0 /GENS:   2/" "$source/programs/src/life.asm" >"$work/life.asm"
"$asm" "$work/life.asm" -I "$source/programs/lib" --image "$work/life.112" 2>"$work/stderr" || fail "life: $(cat "$work/stderr")"
"$run" --image "$work/life.112" --start 200 --input xG --dump-text "$work/screen.txt" >"$work/out" 2>&1
prompt='LIFE. G: A GLIDER GUN, R: A RANDOM SOUP.'
[[ "$(cat "$work/out")" == "$prompt"$'\nX\n'"$prompt"$'\nG' ]] || fail "life xG: printed $(printf %q "$(cat "$work/out")")"
model gun 2 | cmp -s - "$work/screen.txt" || fail "life xG: the screen is not the gun's second generation"

# GENS 0, as the program is built: it goes on for ever.
"$run" --image "$build/programs/life.mem.112" --start 200 --input G --max-steps 3000000 >/dev/null 2>&1
status=$?
[[ $status -eq 3 ]] || fail "life with GENS 0 stopped with status $status before the step limit"

finish programs_life
