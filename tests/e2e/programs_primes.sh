#!/usr/bin/env bash
# PRIMES under h112-run: what it prints is, character for character, the
# primes below 4096 as awk finds them by trial division, ten a line with a
# blank between two, every line ended.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"

(cd "$work" && "$run" --image "$build/programs/primes.mem.112" --start 200 --dump-state "$work/state.json") \
    >"$work/out" 2>"$work/stderr"
status=$?
[[ $status -eq 0 ]] || fail "primes exited $status: $(cat "$work/stderr")"
grep -q '"stop":"halt"' "$work/state.json" || fail "primes did not halt: $(cat "$work/state.json")"
awk 'BEGIN {
    for (n = 2; n < 4096; n++) {
        prime = 1
        for (d = 2; d * d <= n; d++) if (n % d == 0) { prime = 0; break }
        if (!prime) continue
        line = line (count % 10 ? " " : "") n
        if (++count % 10 == 0) { print line; line = "" }
    }
    if (line != "") print line
}' >"$work/want"
cmp -s "$work/want" "$work/out" || fail "primes: the output differs: $(diff "$work/want" "$work/out" | head -6)"
[[ $(wc -w <"$work/out") -eq 564 ]] || fail "primes: $(wc -w <"$work/out") numbers, not 564"

finish programs_primes
