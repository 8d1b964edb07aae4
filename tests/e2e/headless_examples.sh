#!/usr/bin/env bash
# The examples of docs/headless.md's section "Examples: labels, conditions
# and hit counts", run exactly as the page writes them and checked against
# the output it shows, so that the page and the program cannot drift apart.
# Each example is a command (its lines joined where one ends with a
# backslash) and the lines "# ..." after it: what it prints, standard error
# and standard output together as a terminal shows them ("#" alone an
# empty line). The commands name build/...: here that is the build tree.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
page=$source/docs/headless.md
cd "$work" || exit 1
ln -s "$build" build

examples=0
# check COMMAND EXPECTED: runs one example.
check() {
    [[ -n $1 ]] || return 0
    examples=$((examples + 1))
    local got
    got=$(bash -c "$1" 2>&1)
    [[ $got == "$2" ]] || fail "$1
printed:
$got
the page shows:
$2"
}

in_section=0 in_block=0 command='' expected='' outputs=0 joining=0
while IFS= read -r line; do
    if [[ $line == '## '* ]]; then
        [[ $line == '## Examples: labels, conditions and hit counts' ]] && in_section=1 || in_section=0
        continue
    fi
    ((in_section)) || continue
    if [[ $line == '```sh' ]]; then in_block=1; continue; fi
    if [[ $line == '```' ]]; then
        check "$command" "$expected"
        in_block=0 command='' expected='' outputs=0
        continue
    fi
    ((in_block)) || continue
    if ((joining)); then
        command+=$'\n'$line
    elif [[ $line == '#' || $line == '# '* ]]; then
        ((outputs++ > 0)) && expected+=$'\n'
        [[ $line == '#' ]] || expected+=${line#'# '}
        continue
    else
        check "$command" "$expected"
        command=$line expected='' outputs=0
    fi
    [[ $line == *'\' ]] && joining=1 || joining=0
done <"$page"
((examples > 0)) || fail "no examples found in the section of $page"

finish headless-examples
