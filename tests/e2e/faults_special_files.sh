#!/usr/bin/env bash
# Files that are not regular files as h112-run's image, tape and dump: a
# FIFO (with and without a program at its other end), a copy of /dev/null
# made with mknod in the test's directory, and /dev/null itself (as a tape,
# through a link named like one). Every run has a time limit, so a hang
# fails instead of stopping the suite.
#
# Loading: an image that is one of them ends with status 2 and one line
# naming it and saying it is not a regular file; as the cassette's tape,
# a program's test for the tape (SKTP) does not skip, at once.
# Writing: the dumps (memory, state and text) and a program's tape go into
# them directly, and they stay what they were: a FIFO's reader gets every
# word, a FIFO without a reader fails at once (status 2 for a dump; a
# program's tape is not opened, and the program runs on), the devices
# swallow the words.
#
# Usage: faults_special_files.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/run_checks.sh"
build=$(cd "$build" && pwd) && run=$build/h112-run  # the runs change directory
source "$here/lib/faults.sh"
programs=$build/programs
dir=$work/files
mkdir "$dir"
mkfifo "$dir/fifo.112"
mknod "$dir/null.112" c 1 3 || fail "mknod cannot make a device here"
ln -s /dev/null "$dir/devnull.112"
awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", (i * 37) % 4096 }' >"$work/image.112"

# Whether `path` is still what it was: "fifo", "null" (the device 1, 3), or
# a link to /dev/null.
still() {
    local path=$1 kind=$2
    case $kind in
        fifo) [[ -p "$path" && ! -L "$path" ]] ;;
        null) [[ -c "$path" && ! -L "$path" && "$(stat -c '%t %T' "$path")" == "1 3" ]] ;;
        link) [[ -L "$path" && "$(readlink "$path")" == /dev/null && -c /dev/null ]] ;;
    esac
}

# The entries of the test's directory: the three files and nothing else.
expect_nothing_new() {
    local what=$1
    [[ "$(ls -A "$dir" | sort | tr '\n' ' ')" == "devnull.112 fifo.112 null.112 " ]] ||
        fail "$what: the directory holds $(ls -A "$dir" | tr '\n' ' ')"
}

# h112-run in the test's directory with ARGS, at most 10 s; the status in
# $status, what it printed in $work/stdout and $work/stderr.
run_here() {
    (cd "$dir" && exec timeout 10 "$run" "$@") >"$work/stdout" 2>"$work/stderr"
    status=$?
}

# --- Loading -------------------------------------------------------------------------

for target in fifo.112 "fifo.112 with a writer" null.112 /dev/null; do
    name=${target%% *}
    # The test holds the FIFO open at both ends, so a writer is there.
    [[ "$target" != "$name" ]] && exec {both}<>"$dir/fifo.112"
    run_here --image "$name"
    [[ "$target" != "$name" ]] && exec {both}>&-
    [[ $status == 2 ]] || fail "--image $target: status $status, not 2"
    [[ "$(cat "$work/stderr")" == "h112-run: cannot read $name: not a regular file" ]] ||
        fail "--image $target: the message is '$(cat "$work/stderr")'"
done
still "$dir/fifo.112" fifo && still "$dir/null.112" null || fail "loading changed a special file"
echo "-- an image that is a FIFO or a device: status 2, 'not a regular file'"

for tape in fifo null devnull; do
    run_here --image "$programs/taperead.mem.112" --start 200 --cassette "$tape"
    [[ $status == 0 && "$(cat "$work/stdout")" == "NO TAPE" ]] ||
        fail "taperead with the tape $tape.112: status $status, printed '$(cat "$work/stdout")'"
done
echo "-- a FIFO or a device as the tape: SKTP does not skip; taperead prints NO TAPE"

# --- Dumping -------------------------------------------------------------------------

# A FIFO with a reader gets the whole image.
cat "$dir/fifo.112" >"$work/got" &
reader=$!
faults_wait_reader "$reader"
run_here --image "$work/image.112" --max-steps 0 --dump-memory fifo.112
[[ $status == 3 ]] || fail "dump into a FIFO with a reader: status $status: $(cat "$work/stderr")"
faults_reader_done "$reader" || fail "the FIFO's reader did not see the end"
cmp -s "$work/got" "$work/image.112" ||
    fail "the FIFO's reader got $(faults_numbers "$work/got" | wc -l) numbers, not the image"
still "$dir/fifo.112" fifo || fail "the dump replaced the FIFO"
expect_nothing_new "dump into a FIFO with a reader"

# Without a reader every dump fails at once; the devices take every dump.
for dump in --dump-memory --dump-state --dump-text; do
    run_here --image "$work/image.112" --max-steps 0 "$dump" fifo.112
    [[ $status == 2 && "$(cat "$work/stderr")" == "h112-run: cannot write fifo.112: No such device or address" ]] ||
        fail "$dump into a FIFO without a reader: status $status, '$(cat "$work/stderr")'"
    for target in null.112 devnull.112 /dev/null; do
        run_here --image "$work/image.112" --max-steps 0 "$dump" "$target"
        [[ $status == 3 && ! -s "$work/stderr" ]] || fail "$dump into $target: status $status, '$(cat "$work/stderr")'"
    done
done
still "$dir/fifo.112" fifo || fail "a failed dump replaced the FIFO"
still "$dir/null.112" null && still "$dir/devnull.112" link && still /dev/null null ||
    fail "a dump replaced a device or the link to one"
expect_nothing_new "dumps into the devices and the FIFO without a reader"
echo "-- dumps: a FIFO's reader gets the image, a FIFO without one fails at once, the devices take them and stay"

# --- A program's tape ------------------------------------------------------------------

squares=$(awk 'BEGIN { for (n = 1; n <= 10; n++) printf " %d ", n * n }')
cat "$dir/fifo.112" >"$work/got" &
reader=$!
faults_wait_reader "$reader"
run_here --image "$programs/tapewrite.mem.112" --start 200 --cassette fifo
[[ $status == 0 && "$(cat "$work/stdout")" == DONE ]] ||
    fail "tapewrite onto a FIFO with a reader: status $status, printed '$(cat "$work/stdout")'"
faults_reader_done "$reader" || fail "the tape's reader did not see the end"
[[ "$(cat "$work/got")" == "$squares" ]] || fail "the tape's reader got '$(cat "$work/got")'"

for tape in null devnull; do
    run_here --image "$programs/tapewrite.mem.112" --start 200 --cassette "$tape"
    [[ $status == 0 && "$(cat "$work/stdout")" == DONE ]] ||
        fail "tapewrite onto $tape.112: status $status, printed '$(cat "$work/stdout")'"
done
still "$dir/fifo.112" fifo && still "$dir/null.112" null && still "$dir/devnull.112" link ||
    fail "a program's tape replaced a special file"
expect_nothing_new "programs' tapes"

# Without a reader a FIFO takes no tape: its open fails at once, and the
# program runs on to its HLT, though it writes more than a pipe holds
# (about 190 KB).
faults_tape_program "$build/h112-asm" "$work" || fail "the tape program does not assemble"
run_here --image "$work/many.mem.112" --start 200 --cassette fifo
[[ $status == 0 ]] || fail "the tape program onto a FIFO without a reader ended with status $status" \
    "$( ((status == 124)) && echo "(it waited until the time limit)")"
still "$dir/fifo.112" fifo || fail "a program's tape replaced the FIFO without a reader"
echo "-- programs' tapes: a FIFO's reader gets the numbers, the devices stay"

finish faults_special_files
