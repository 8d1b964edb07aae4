#!/usr/bin/env bash
# The windowed program's saves on a full file system and in a read-only
# directory, under a window manager (openbox): the panel's tape save and
# the save of the memory image at the end.
#
# The working directory is a small tmpfs of the test's own (in a mount
# namespace of its own, as root), holding an old image (1234 at word 5)
# and an old tape prog.112. 0777 is deposited at word 6 from the panel.
# Where mounting is not permitted, the full file system is a file-size
# limit (ulimit -f) on the program, lifted with prlimit, and the read-only
# directory is skipped with a note.
#
# Full: STORE, LOAD, START (4096 words from 0 onto prog.112) brings up the
# failure box, the old tape kept and no temporary file left; Escape goes
# back to the machine, and once there is room again START saves the tape.
# A close on the full disk brings up the box, the old image kept; with room
# again, Retry saves the image with both words and the program ends with
# status 0.
# Read-only: the tape save and the save at the end bring up the box, the old
# files kept; writable again, Retry saves the image and the program ends.
#
# Usage: windows_faults_disk.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/faults.sh"
faults_private_mounts "$@"
source "$here/lib/x_session.sh"
x_session_init "$1" "$2" windows_faults_disk
trap 'faults_unmount_all; x_session_cleanup' EXIT
command -v import >/dev/null || fail "ImageMagick's import is not installed"
faults_init "$SESSION_TMP" || fail "no scratch FIFO"

BOX="H-112"
box_gone() { ! xdotool search --onlyvisible --name "^$(regex_quote "$BOX")\$" >/dev/null 2>&1; }

# Waits for the failure box; prints its id.
the_box() {
    local what=$1 box
    box=$(find_window "$BOX")
    [[ -n "$box" ]] || fail "$what: no failure box"
    echo "$box"
}

# Answers the box with `key` (Escape: back to the machine; Return: Retry).
answer() {
    local box=$1 key=$2
    xdotool windowactivate --sync "$box" key "$key" || fail "xdotool could not press $key"
    wait_until 5 box_gone || fail "the box stayed after $key"
}

# The files in `dir` are the old image and the old tape, and no save left
# a temporary file.
expect_old_files() {
    local what=$1 dir=$2
    cmp -s "$dir/mainmem.112" "$SESSION_TMP/old.112" || fail "$what: the old image changed"
    cmp -s "$dir/prog.112" "$SESSION_TMP/oldtape.112" || fail "$what: the old tape changed"
    [[ -z "$(faults_leftovers "$dir" mainmem.112)$(faults_leftovers "$dir" prog.112)" ]] ||
        fail "$what: a temporary file was left: $(ls -A "$dir" | tr '\n' ' ')"
    note "$what: the box is up, the old image and the old tape kept"
}

# Puts the old image and the old tape into `dir`.
put_old_files() {
    cp "$SESSION_TMP/old.112" "$1/mainmem.112" && cp "$SESSION_TMP/oldtape.112" "$1/prog.112"
}

# Starts the program in `dir` on the old files; types prog into the
# CassetteWindow's field, deposits 0777 at word 6 and sets P back to 0.
start_in() {
    local dir=$1
    start_h112 "$dir"
    panel=$(find_window "Honeywell H-112")
    cassette=$(find_window "Cassette")
    [[ -n "$panel" && -n "$cassette" ]] || fail "no PanelWindow or no CassetteWindow"
    wait_until 5 lamp_lit "$panel" "$REG_P_LAMP" || fail "the REG P lamp is not lit at start-up"
    type_into_field "$cassette" prog
    set_register "$panel" P 6
    press "$panel" STORE
    set_register "$panel" W 0777
    press "$panel" START STORE
    set_register "$panel" P 0
}

memory_image 5 1234 >"$SESSION_TMP/old.112"
memory_image_of >"$SESSION_TMP/new.112" <<'EOF'
0005  1234 511
EOF
printf ' 9  9  9 ' >"$SESSION_TMP/oldtape.112"
awk 'BEGIN { printf " 0  0  4096  0 "; for (i = 0; i < 4096; i++) printf " %d ", i == 5 ? 1234 : i == 6 ? 511 : 0 }' \
    >"$SESSION_TMP/newtape.112"

start_xvfb
start_openbox

full=$SESSION_TMP/full
mkdir "$full"
if faults_can_mount "$SESSION_TMP/probe"; then
    mounted=1
    faults_mount "$full" 64k || fail "cannot mount a tmpfs on $full"
    fill() { faults_fill "$full"; }
    make_room() { rm -f "$full/filler"; }
else
    mounted=
    note "NOTE: mounting is not permitted here: the full file system is a file-size limit" \
        "on the program, and the read-only directory is skipped"
    command -v prlimit >/dev/null || fail "prlimit is not installed"
    limited=$SESSION_TMP/h112-limited
    printf '#!/bin/bash\ntrap "" XFSZ\nulimit -S -f 4\nexec %q "$@"\n' "$BUILD_DIR/h112" >"$limited"
    chmod +x "$limited"
    H112=$limited
    fill() { prlimit --pid "$H112_PID" --fsize=4096:; }
    make_room() { prlimit --pid "$H112_PID" --fsize=unlimited:; }
fi

# --- A full file system -----------------------------------------------------------------

put_old_files "$full"
start_in "$full"
fill
press "$panel" STORE LOAD START
box=$(the_box "tape save on a full disk")
screenshot "$ARTIFACTS/tape-box.png"
expect_old_files "tape save on a full disk" "$full"
answer "$box" Escape
h112_running || fail "Escape at the tape's box ended the program"
make_room
press "$panel" START
wait_until 5 cmp -s "$full/prog.112" "$SESSION_TMP/newtape.112" ||
    fail "START with room again did not save the tape: $(head -c 40 "$full/prog.112")"
cp "$SESSION_TMP/oldtape.112" "$full/prog.112"
note "with room again, START saved the tape"

fill
request_close "$panel"
box=$(the_box "save at the end on a full disk")
screenshot "$ARTIFACTS/image-box.png"
expect_old_files "save at the end on a full disk" "$full"
make_room
answer "$box" Return
expect_exit 0
expect_memory_image "$full/mainmem.112" "$SESSION_TMP/new.112"
note "with room again, Retry saved the image: status 0"

# --- A read-only directory ---------------------------------------------------------------

if [[ -n "$mounted" ]]; then
    H112=$BUILD_DIR/h112
    ro=$SESSION_TMP/readonly
    mkdir "$ro"
    faults_mount "$ro" 256k || fail "cannot mount a tmpfs on $ro"
    put_old_files "$ro"
    faults_make_readonly "$ro" || fail "cannot make $ro read-only"
    start_in "$ro"
    press "$panel" STORE LOAD START
    box=$(the_box "tape save in a read-only directory")
    expect_old_files "tape save in a read-only directory" "$ro"
    answer "$box" Escape
    request_close "$panel"
    box=$(the_box "save at the end in a read-only directory")
    expect_old_files "save at the end in a read-only directory" "$ro"
    mount -o remount,rw "$ro" || fail "cannot make $ro writable again"
    answer "$box" Return
    expect_exit 0
    expect_memory_image "$ro/mainmem.112" "$SESSION_TMP/new.112"
    note "writable again, Retry saved the image: status 0"
fi

echo "PASS: windows_faults_disk"
