#!/usr/bin/env bash
# The routines of programs/lib: each assembles alone at the start of a page;
# every program's copy of a routine (between "; --- lib/NAME.inc ---" and
# "; --- end ---") is the routine's own text; and the arithmetic, the
# decimal printing and the decimal reading give what the same sums give in
# the shell, on the edge values of 32 bits.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
asm=$build/h112-asm
lib=$source/programs/lib
fixtures=$source/tests/e2e/fixtures

# Each routine on a page of its own, and nothing else.
for file in "$lib"/*.inc; do
    name=$(basename "$file" .inc)
    { echo "        *0200"; cat "$file"; } >"$work/$name.asm"
    "$asm" "$work/$name.asm" --image "$work/$name.112" 2>"$work/stderr" ||
        fail "lib/$name.inc does not assemble on a page of its own: $(head -3 "$work/stderr")"
done

# Every copy in the programs and the fixtures is the routine word for word.
copies=0
for program in "$source"/programs/src/*.asm "$fixtures"/*.asm; do
    for name in $(sed -n 's/^; --- lib\/\(.*\)\.inc ---$/\1/p' "$program"); do
        [[ -f "$lib/$name.inc" ]] || { fail "$program copies lib/$name.inc, which does not exist"; continue; }
        awk -v start="; --- lib/$name.inc ---" '
            $0 == start { inside = 1; next }
            inside && $0 == "; --- end ---" { exit }
            inside { print }' "$program" >"$work/copy.inc"
        cmp -s "$work/copy.inc" "$lib/$name.inc" ||
            fail "$(basename "$program")'s copy of lib/$name.inc differs: $(diff "$lib/$name.inc" "$work/copy.inc" | head -3)"
        copies=$((copies + 1))
    done
done
[[ $copies -gt 0 ]] || fail "no copy of a routine found in the programs: the markers are not where they were"

# long V: the three words of the 32-bit V, lowest first, as data lines.
long() { printf '        %d\n' $(($1 & 4095)) $((($1 >> 12) & 4095)) $((($1 >> 24) & 4095)); }
# to32 V: V wrapped to a signed 32-bit number.
to32() { local w=$(($1 & 0xFFFFFFFF)); ((w >= 2147483648)) && w=$((w - 4294967296)); echo $w; }

# The pairs: every edge value against 1 (its decimal form), then signs,
# overflow and division by 0.
pairs=(0 1  1 1  -1 1  4095 1  4096 1  2147483647 1  -2147483648 1
    7 2  -7 2  7 -2  -7 -2  4095 4095  4096 4096  65536 65536
    2147483647 2  2147483647 -1  -2147483648 -1  -2147483648 2147483647
    -2147483648 -2147483648  123456789 1000  -1000000000 -7  -1 -1  0 -5
    1 0  -2147483648 0  1073741824 4  46341 46341)
{
    cat "$fixtures/lib_arith.asm"
    echo "        *0400"; cat "$lib/prdec.inc"
    echo "        *0600"; cat "$lib/muldiv.inc"
    echo "        *01200"; cat "$lib/prstr.inc"
    echo "        *01400"
    echo "NCASES: $((${#pairs[@]} / 2))"
    echo "CASES:"
    for v in "${pairs[@]}"; do long "$v"; done
} >"$work/arith.asm"
want=
for ((k = 0; k < ${#pairs[@]}; k += 2)); do
    x=${pairs[k]} y=${pairs[k + 1]}
    line="$x $y $(to32 $((x * y)))"
    if ((y == 0)); then
        line+=" DIV0"
    else
        line+=" $(to32 $((x / y))) $((x % y))"
    fi
    want+="$line"$'\n'
done
if "$asm" "$work/arith.asm" --image "$work/arith.112" 2>"$work/stderr"; then
    "$run" --image "$work/arith.112" --start 200 >"$work/out" 2>"$work/stderr" ||
        fail "arith: h112-run exited $?: $(cat "$work/stderr")"
    got=$(cat "$work/out"; echo x); got=${got%x}
    [[ "$got" == "$want" ]] || fail "arith: the lines differ: $(diff <(echo "$want") "$work/out" | head -8)"
else
    fail "arith: does not assemble: $(head -3 "$work/stderr")"
fi

# The reading: what is typed, echoed, then the number read back. The keys
# other than digits, minus signs and Enter are passed over.
reads=(0 1 -1 4095 4096 2147483647 -2147483648 "" 4294967297 2147483648 12a3 1-2 -0 00042)
values=(0 1 -1 4095 4096 2147483647 -2147483648 0 1 -2147483648 123 -12 0 42)
{
    cat "$fixtures/lib_rddec.asm"
    echo "        *0400"; cat "$lib/rddec.inc"
    echo "        *0600"; cat "$lib/prdec.inc"
    echo "        *01400"
    echo "NREADS: ${#reads[@]}"
} >"$work/rddec.asm"
typed= want=
for ((k = 0; k < ${#reads[@]}; k++)); do
    typed+="${reads[k]}"$'\n'
    want+="${reads[k]^^}"$'\n'"${values[k]}"$'\n'
done
if "$asm" "$work/rddec.asm" --image "$work/rddec.112" 2>"$work/stderr"; then
    "$run" --image "$work/rddec.112" --start 200 --input "$typed" >"$work/out" 2>"$work/stderr" ||
        fail "rddec: h112-run exited $?: $(cat "$work/stderr")"
    got=$(cat "$work/out"; echo x); got=${got%x}
    [[ "$got" == "$want" ]] || fail "rddec: the lines differ: $(diff <(echo "$want") "$work/out" | head -8)"
else
    fail "rddec: does not assemble: $(head -3 "$work/stderr")"
fi

finish programs_lib
