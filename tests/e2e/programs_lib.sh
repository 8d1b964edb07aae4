#!/usr/bin/env bash
# The routines of programs/lib: each file assembles in a small program,
# wherever on a page it stands; every program that uses a routine includes
# its file rather than holding a copy; and the arithmetic, the decimal
# printing and the decimal reading give what the same sums give in the
# shell, on the edge values of 32 bits.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
asm=$build/h112-asm
lib=$source/programs/lib
fixtures=$source/tests/e2e/fixtures

# The routines each file defines: every file of the library is here.
declare -A routines=([prstr]="PRSTR" [prchr]="PRCHR" [proct]="PROCT" [prdec]="PRDEC"
    [muldiv]="MUL DIV" [rddec]="RDDEC")
for file in "$lib"/*.inc; do
    name=$(basename "$file" .inc)
    [[ -n "${routines[$name]:-}" ]] || fail "lib/$name.inc is not in this test's table of routines"
done

# Each file in a small program that calls its routines, once at a page's
# start and once in the middle of a page: it places itself (a routine that
# needs a page of its own takes one), with no warning, and defines its
# routines where the symbols say.
for name in "${!routines[@]}"; do
    for origin in 0200 0240; do
        {
            echo "        *$origin"
            for routine in ${routines[$name]}; do echo "        JMS I =$routine"; done
            echo "        HLT"
            echo "        INCLUDE \"$name.inc\""
        } >"$work/$name.asm"
        if ! "$asm" "$work/$name.asm" -I "$lib" --warnings-as-errors --image "$work/$name.112" \
            --symbols "$work/$name.sym" 2>"$work/stderr"; then
            fail "lib/$name.inc does not assemble in a program at $origin: $(head -3 "$work/stderr")"
            continue
        fi
        for routine in ${routines[$name]}; do
            grep -qE "^$routine +[0-7]+$" "$work/$name.sym" || fail "lib/$name.inc defines no $routine"
        done
    done
done

# No program holds a routine of its own: each one that names a routine
# includes its file, none defines a routine's label, and no copy of the
# old kind (between "; --- lib/NAME.inc ---" markers) is left.
for program in "$source"/programs/src/*.asm "$fixtures"/*.asm; do
    base=$(basename "$program")
    code=$(sed 's/;.*//' "$program")
    for name in "${!routines[@]}"; do
        for routine in ${routines[$name]}; do
            grep -qE "^$routine:" <<<"$code" && fail "$base defines $routine, a routine of lib/$name.inc"
            if grep -qwF "$routine" <<<"$code" && ! grep -qE "^ +INCLUDE +\"$name\.inc\"" <<<"$code"; then
                fail "$base names $routine but does not include lib/$name.inc"
            fi
        done
    done
    grep -q '^; --- lib/' "$program" && fail "$base still holds a copy of a routine between markers"
done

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
if "$asm" "$work/arith.asm" -I "$lib" --warnings-as-errors --image "$work/arith.112" 2>"$work/stderr"; then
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
    echo "        *01400"
    echo "NREADS: ${#reads[@]}"
} >"$work/rddec.asm"
typed= want=
for ((k = 0; k < ${#reads[@]}; k++)); do
    typed+="${reads[k]}"$'\n'
    want+="${reads[k]^^}"$'\n'"${values[k]}"$'\n'
done
if "$asm" "$work/rddec.asm" -I "$lib" --warnings-as-errors --image "$work/rddec.112" 2>"$work/stderr"; then
    "$run" --image "$work/rddec.112" --start 200 --input "$typed" >"$work/out" 2>"$work/stderr" ||
        fail "rddec: h112-run exited $?: $(cat "$work/stderr")"
    got=$(cat "$work/out"; echo x); got=${got%x}
    [[ "$got" == "$want" ]] || fail "rddec: the lines differ: $(diff <(echo "$want") "$work/out" | head -8)"
else
    fail "rddec: does not assemble: $(head -3 "$work/stderr")"
fi

finish programs_lib
