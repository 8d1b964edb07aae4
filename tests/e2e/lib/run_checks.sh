# What the end-to-end checks of h112-run share: the binary, a scratch
# directory removed at the end, failures counted rather than fatal.
#
# Source it with BUILD_DIR and SOURCE_DIR as the script's arguments; it sets
# run (the binary), source and work. End the script with finish NAME.
build=$1 source=$2
run=$build/h112-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect_error WHAT ARGS...: h112-run with ARGS exits 2 with a one-line
# message on standard error (left in $work/stderr for a closer look).
expect_error() {
    local what=$1; shift
    "$run" "$@" >/dev/null 2>"$work/stderr"
    local status=$?
    [[ $status -eq 2 ]] || fail "$what: exited $status, expected 2"
    [[ $(wc -l < "$work/stderr") -eq 1 ]] || fail "$what: message is not one line: $(cat "$work/stderr")"
}

# Ends the script: non-zero when any check failed.
finish() {
    if [[ $failures -ne 0 ]]; then echo "$failures failure(s)"; exit 1; fi
    echo "$1: all checks passed"
}
