#!/usr/bin/env bash
# Files that are not regular files as h112-run's image, tape, dump, trace
# and typed input: a FIFO (with and without a program at its other end), a
# null device and a full device made with mknod in the test's directory, and
# a link named like a tape to the null device. Every run has a time limit,
# so a hang fails instead of stopping the suite. No test names a file
# outside its own directory.
#
# Loading: an image that is one of them ends with status 2 and one line
# naming it and saying it is not a regular file; as the cassette's tape,
# a program's test for the tape (SKTP) does not skip, at once.
# Writing: the dumps (memory, state and text) and a program's tape go into
# them directly, and they stay what they were: a FIFO's reader gets every
# word, a FIFO without a reader fails at once (status 2 for a dump; a
# program's tape is not opened, and the program runs on), the devices
# swallow the words.
# Before the run: a trace into a FIFO without a reader or into the full
# device, and typed input from a FIFO that no program writes to (after a
# wait of a few seconds), end with status 2 and one line naming the file,
# and nothing runs; a FIFO or a pipe with a writer is typed.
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
if ! mknod "$dir/null.112" c 1 3 || ! mknod "$work/full" c 1 7; then
    echo "SKIP: mknod cannot make a device here"
    exit 0
fi
ln -s null.112 "$dir/devnull.112"
awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", (i * 37) % 4096 }' >"$work/image.112"

# Whether `path` is still what it was: "fifo", "null" (the device 1, 3), or
# a link to null.112.
still() {
    local path=$1 kind=$2
    case $kind in
        fifo) [[ -p "$path" && ! -L "$path" ]] ;;
        null) [[ -c "$path" && ! -L "$path" && "$(stat -c '%t %T' "$path")" == "1 3" ]] ;;
        link) [[ -L "$path" && "$(readlink "$path")" == null.112 ]] && still "$dir/null.112" null ;;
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

for target in fifo.112 "fifo.112 with a writer" null.112 devnull.112; do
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
    for target in null.112 devnull.112; do
        run_here --image "$work/image.112" --max-steps 0 "$dump" "$target"
        [[ $status == 3 && ! -s "$work/stderr" ]] || fail "$dump into $target: status $status, '$(cat "$work/stderr")'"
    done
done
still "$dir/fifo.112" fifo || fail "a failed dump replaced the FIFO"
still "$dir/null.112" null && still "$dir/devnull.112" link ||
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

# --- Before the run: the trace and the typed input ---------------------------------------

hello=$programs/hello.mem.112
echo=$programs/echo.mem.112
# refused WHAT MESSAGE ARGS...: h112-run with ARGS ends with status 2 and
# the one line MESSAGE, and nothing ran: nothing printed, nothing dumped.
refused() {
    local what=$1 message=$2; shift 2
    rm -f "$work/state.json"
    run_here "$@" --dump-state "$work/state.json"
    [[ $status == 2 && "$(cat "$work/stderr")" == "$message" ]] ||
        fail "$what: status $status, '$(cat "$work/stderr")'"
    [[ ! -s "$work/stdout" && ! -e "$work/state.json" ]] || fail "$what: the program ran"
}
refused "--trace into a FIFO without a reader" \
    "h112-run: cannot write fifo.112: No such device or address" --image "$hello" --start 200 --trace fifo.112
refused "--trace into a full device" \
    "h112-run: cannot write $work/full: No space left on device" --image "$hello" --start 200 --trace "$work/full"
refused "--input-file of a FIFO without a writer" \
    "h112-run: cannot read fifo.112: no program writes to it (waited 3 s)" --image "$echo" --start 200 --input-file fifo.112
still "$dir/fifo.112" fifo && still "$dir/null.112" null || fail "the trace or the input changed a special file"
expect_nothing_new "traces and input refused"

# A trace into the null device and into a FIFO with a reader runs.
run_here --image "$hello" --start 200 --trace null.112
[[ $status == 0 && "$(cat "$work/stdout")" == HELLO ]] || fail "--trace into a device: status $status"
cat "$dir/fifo.112" >"$work/got" &
reader=$!
faults_wait_reader "$reader"
run_here --image "$hello" --start 200 --trace fifo.112
faults_reader_done "$reader" || fail "the trace's reader did not see the end"
[[ $status == 0 && $(wc -l <"$work/got") == 37 ]] ||
    fail "--trace into a FIFO with a reader: status $status, $(wc -l <"$work/got") lines"

# Typed input from a FIFO whose writer waits for the program, from a pipe
# through /dev/stdin and from a process substitution.
printf 'fifo\n' >"$dir/fifo.112" &
writer=$!
faults_wait_reader "$writer"
run_here --image "$echo" --start 200 --input-file fifo.112
wait "$writer"
[[ $status == 0 && "$(cat "$work/stdout")" == FIFO ]] ||
    fail "--input-file of a FIFO with a writer: status $status, printed '$(cat "$work/stdout")'"
printf 'piped\n' | (cd "$dir" && exec timeout 10 "$run" --image "$echo" --start 200 --input-file /dev/stdin) \
    >"$work/stdout" 2>"$work/stderr"
[[ "$(cat "$work/stdout")" == PIPED ]] || fail "--input-file /dev/stdin from a pipe: '$(cat "$work/stdout" "$work/stderr")'"
run_here --image "$echo" --start 200 --input-file <(printf 'substituted\n')
[[ $status == 0 && "$(cat "$work/stdout")" == SUBSTITUTED ]] ||
    fail "--input-file of a process substitution: status $status, '$(cat "$work/stdout" "$work/stderr")'"
expect_nothing_new "traces and input"
echo "-- before the run: a trace nothing can take and input nothing writes are refused; pipes are typed"

finish faults_special_files
