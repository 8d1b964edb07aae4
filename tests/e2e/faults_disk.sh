#!/usr/bin/env bash
# A full file system and a read-only directory under h112-run's saves: the
# memory dump and a program's tape.
#
# The file systems are small tmpfs mounts of the test's own, in a mount
# namespace of its own (as root). Where mounting is not permitted, the full
# file system is the file-size limit (ulimit -f) instead, and the
# read-only directory is skipped with a note.
#
# Full: a dump over an old image ends with status 2 and one line naming the
# image and the reason; the old image is kept and no temporary file stays.
# A program's tape is cut where the space ends: the program runs on to its
# HLT, and the tape holds the first numbers the program wrote, each whole.
# (Today numbers can go missing within the tape instead: a later, shorter
# one still fits. That is reported as a known fault, see "## Faults" in
# docs/reliability.md, as long as the numbers are whole and in order.)
# Read-only: the dump fails the same way and keeps the old image; a
# program's TOW cannot empty the old tape there, and the program runs on.
#
# Usage: faults_disk.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/faults.sh"
faults_private_mounts "$@"
source "$here/lib/run_checks.sh"
build=$(cd "$build" && pwd) && run=$build/h112-run  # the runs change directory
faults_init "$work" || { echo "FAIL: no scratch FIFO"; exit 1; }
trap 'faults_unmount_all; rm -rf "$work"' EXIT

awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", i }' >"$work/new.112"
awk 'BEGIN { for (i = 0; i < 8192; i++) printf " %d ", 4095 - i % 4096 }' >"$work/old.112"
printf ' 7  7  7 ' >"$work/oldtape.112"

# 8 x 4096 numbers, each the one before plus 669, in 12 bits: about 190 KB.
faults_tape_program "$build/h112-asm" "$work" || fail "the tape program does not assemble"

# h112-run in `dir` with ARGS, under `limit` (a ulimit -f size, or "" for
# none), with a time limit against a hang; the status is left in $status.
run_in() {
    local dir=$1 limit=$2
    shift 2
    (
        cd "$dir" || exit 99
        trap '' XFSZ  # a write past the size limit then fails as on a full disk
        [[ -n "$limit" ]] && ulimit -f "$limit"
        exec timeout 10 "$run" "$@"
    ) >"$work/stdout" 2>"$work/stderr"
    status=$?
}

# The dump over the old image in `dir` fails: status 2, one line naming
# the image and saying `reason`; the old image is kept, no leftover.
expect_dump_refused() {
    local what=$1 dir=$2 limit=$3 reason=$4
    run_in "$dir" "$limit" --image "$work/new.112" --max-steps 0 --dump-memory mainmem.112
    [[ $status == 2 ]] || fail "$what: the dump ended with status $status, not 2"
    [[ $(wc -l <"$work/stderr") == 1 ]] && grep -q "mainmem.112: $reason" "$work/stderr" ||
        fail "$what: the message is '$(cat "$work/stderr")'"
    cmp -s "$dir/mainmem.112" "$work/old.112" || fail "$what: the old image is not as it was"
    [[ -z "$(faults_leftovers "$dir" mainmem.112)" ]] || fail "$what: a temporary file was left"
    echo "-- $what: status $status, '$(cat "$work/stderr")', the old image kept"
}

# The tape program in `dir`: it halts, and its tape holds whole numbers it
# wrote, in order, from its first on, and at most `room` bytes of them.
expect_tape_cut() {
    local what=$1 dir=$2 limit=$3 room=$4 tape=$2/many.112
    cp "$work/oldtape.112" "$tape" 2>/dev/null
    run_in "$dir" "$limit" --image "$work/many.mem.112" --start 200 --cassette many
    [[ $status == 0 ]] || fail "$what: the tape program ended with status $status: $(cat "$work/stderr")"
    local size
    size=$(stat -c %s "$tape")
    ((size > 0 && size <= room)) || fail "$what: the tape holds $size bytes, expected 1 to $room"
    if faults_whole_numbers_of "$tape" "$work/whole.112"; then
        echo "-- $what: the tape holds the first $(faults_numbers "$tape" | wc -l) numbers, whole"
    elif faults_whole_numbers_from "$tape" "$work/whole.112"; then
        fail "$what: numbers are missing within the tape, not only at its end:" \
            "it ends '$(tail -c 24 "$tape")', the program wrote '$(head -c $((size + 12)) "$work/whole.112" | tail -c 36)'"
    else
        fail "$what: the tape holds what the program did not write: ends '$(tail -c 24 "$tape" | cat -A)'"
    fi
}

if faults_can_mount "$work/probe"; then
    # --- A full tmpfs -------------------------------------------------------------------
    for free_pages in 0 1 2 3 4; do
        fs=$work/full$free_pages
        mkdir "$fs"
        faults_mount "$fs" 64k || fail "cannot mount a tmpfs on $fs"
        if ((free_pages == 0)); then
            cp "$work/old.112" "$fs/mainmem.112"
            faults_fill "$fs"
            expect_dump_refused "dump onto a full tmpfs" "$fs" "" "No space left on device"
        else
            # Space for a few pages of the tape: where it runs out differs
            # with their number, within a number or between two.
            head -c $(((16 - free_pages) * 4096)) /dev/zero >"$fs/filler"
            expect_tape_cut "tape on a tmpfs with $free_pages pages free" "$fs" "" $((free_pages * 4096))
        fi
    done

    # --- A read-only directory ------------------------------------------------------------
    ro=$work/readonly
    mkdir "$ro"
    faults_mount "$ro" 256k || fail "cannot mount a tmpfs on $ro"
    cp "$work/oldtape.112" "$ro/many.112"
    cp "$work/old.112" "$ro/mainmem.112"
    faults_make_readonly "$ro" || fail "cannot make $ro read-only"
    expect_dump_refused "dump into a read-only directory" "$ro" "" "Read-only file system"
    run_in "$ro" "" --image "$work/many.mem.112" --start 200 --cassette many
    [[ $status == 0 ]] || fail "tape in a read-only directory: the program ended with status $status"
    cmp -s "$ro/many.112" "$work/oldtape.112" || fail "tape in a read-only directory: the old tape changed"
    echo "-- tape in a read-only directory: the program halted, the old tape kept"
else
    echo "-- NOTE: mounting is not permitted here: the full file system is the file-size limit" \
        "(ulimit -f), and the read-only directory is skipped"
    dir=$work/limited
    mkdir "$dir"
    cp "$work/old.112" "$dir/mainmem.112"
    expect_dump_refused "dump past the file-size limit" "$dir" 8 "File too large"
    for blocks in 4 8 12 16; do
        expect_tape_cut "tape past a file-size limit of $blocks KiB" "$dir" "$blocks" $((blocks * 1024))
    done
fi

finish faults_disk
