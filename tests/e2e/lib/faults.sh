# What the fault tests share: a mount namespace of their own, small file
# systems made full or read-only, kills after random delays, and the checks
# that a file is the old one or the new one whole.
#
# Source it first thing, with the script's arguments: faults_private_mounts
# "$@" runs the script again in a mount namespace of its own (as root, where
# unshare works), so whatever it mounts vanishes with it, even when the
# script is killed. Then call faults_init SCRATCH_DIR once the script's
# scratch directory exists.

# Runs the calling script again in a mount namespace of its own, when it can.
faults_private_mounts() {
    [[ -n "${H112_FAULTS_NAMESPACE:-}" || $EUID -ne 0 ]] && return 0
    command -v unshare >/dev/null || return 0
    unshare --mount --propagation private true 2>/dev/null || return 0
    export H112_FAULTS_NAMESPACE=1
    exec unshare --mount --propagation private bash "$0" "$@"
}

FAULTS_MOUNTS=()

# Sets up the pause (faults_pause); `scratch` is a directory the
# script removes at its end.
faults_init() {
    local scratch=$1
    mkfifo "$scratch/pause" || return 1
    # A FIFO opened for reading and writing never delivers: reads from it
    # wait exactly as long as their time-out, without starting a process.
    exec {FAULTS_PAUSE_FD}<>"$scratch/pause"
}

# Unmounts what faults_mount mounted (needed only outside a namespace of
# the script's own).
faults_unmount_all() {
    local dir
    for dir in "${FAULTS_MOUNTS[@]}"; do umount -l "$dir" 2>/dev/null; done
    FAULTS_MOUNTS=()
}

# Mounts a tmpfs of `size` on the directory `dir`; fails when mounting is
# not permitted.
faults_mount() {
    local dir=$1 size=$2
    mount -t tmpfs -o "size=$size,mode=0755" tmpfs "$dir" 2>/dev/null || return 1
    FAULTS_MOUNTS+=("$dir")
}

# Whether this script may mount file systems: it tries one.
# H112_FAULTS_NO_MOUNT=1 says no, to try the ways around it.
faults_can_mount() {
    local probe=$1
    [[ "${H112_FAULTS_NO_MOUNT:-}" == 1 ]] && return 1
    mkdir -p "$probe"
    faults_mount "$probe" 64k || return 1
    umount "$probe" && rmdir "$probe"
}

# Fills the file system that holds `dir` to its last block.
faults_fill() {
    head -c 1G /dev/zero >"$1/filler" 2>/dev/null
    return 0
}

# Makes the tmpfs on `dir` read-only.
faults_make_readonly() { mount -o remount,ro "$1"; }

# Waits `micros` microseconds without starting a process.
faults_pause() {
    local micros=$1
    read -r -t "$(printf '%d.%06d' $((micros / 1000000)) $((micros % 1000000)))" \
        -u "$FAULTS_PAUSE_FD" _ 2>/dev/null
    return 0
}

# A random whole number from 0 to `limit` - 1 (up to 2^30).
faults_random() { echo $((((RANDOM << 15) | RANDOM) % $1)); }

# Microseconds since some fixed point, for measuring how long a run takes.
faults_now_us() { echo $(($(date +%s%N) / 1000)); }

# The regular files in `dir` whose names are those of the temporary files
# of saves of `base` (`base`, ".tmp", a process id, "-" and six letters and
# digits): those a save of `base` leaves when it is cut short.
faults_leftovers() {
    local dir=$1 base=$2
    find "$dir" -maxdepth 1 -type f -name "$base.tmp*-??????" -printf '%f\n' |
        grep -E "\.tmp[0-9]{1,10}-[A-Za-z0-9]{6}\$" | sort
}

# The id of a process that has ended: a leftover named with it is one a
# save may remove.
faults_dead_pid() {
    sh -c 'exit 0' &
    local pid=$!
    wait "$pid"
    echo "$pid"
}

# Waits until the FIFO reader `pid` waits in its open for a writer (or, at
# the latest, 5 s): only then does a writer find a reader there.
faults_wait_reader() {
    local pid=$1 tries=250
    while ((tries-- > 0)); do
        [[ "$(cat "/proc/$pid/wchan" 2>/dev/null)" == wait_for_partner ]] && return 0
        sleep 0.02
    done
}

# Waits up to 10 s for the FIFO reader `pid` to see the end of what was
# written; kills it when it does not. Returns whether it ended by itself.
faults_reader_done() {
    local pid=$1
    if timeout 10 tail --pid="$pid" -f /dev/null; then
        wait "$pid"
        return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 1
}

# Whether `file` holds exactly the bytes of `old` or exactly those of `new`.
faults_old_or_new() {
    local file=$1 old=$2 new=$3
    [[ -f "$file" ]] && { cmp -s "$file" "$old" || cmp -s "$file" "$new"; }
}

# Whether `file` is a beginning of `whole` that ends where one of its
# numbers ends: empty, all of it, or cut just after a blank that closes a
# number (the next byte opens the next number with its own blank).
faults_whole_numbers_of() {
    local file=$1 whole=$2 size full
    size=$(stat -c %s "$file") full=$(stat -c %s "$whole")
    ((size <= full)) || return 1
    cmp -s -n "$size" "$file" "$whole" || return 1
    ((size == 0 || size == full)) && return 0
    [[ "$(tail -c 1 "$file")" == " " && "$(head -c $((size + 1)) "$whole" | tail -c 1)" == " " ]]
}

# Whether `file` is a beginning of `whole` that a kill cut inside a number
# exactly at a page of the file (a multiple of 4096 bytes): the kernel
# copies a write into a regular file a page at a time and gives up between
# two pages when SIGKILL has come, so one write of a number that straddles
# a page may end at the page. No other cut is possible.
faults_cut_at_a_page() {
    local file=$1 whole=$2 size
    size=$(stat -c %s "$file")
    ((size > 0 && size % 4096 == 0 && size < $(stat -c %s "$whole"))) || return 1
    cmp -s -n "$size" "$file" "$whole"
}

# The numbers a word file holds, one a line.
faults_numbers() { tr -s ' \t\r\n' '\n\n\n\n' <"$1" | sed '/^$/d'; }

# Whether the numbers of `file` come, each whole and in order, from those of
# `whole` (some may be missing): every byte belongs to a number written as
# a blank, the digits and a blank.
faults_whole_numbers_from() {
    local file=$1 whole=$2
    LC_ALL=C grep -Eqv '^( -?[0-9]+ )*$' "$file" && return 1
    [[ ! -s "$file" ]] && return 0
    awk 'BEGIN { k = 0 } NR == FNR { for (i = 1; i <= NF; i++) want[n++] = $i; next }
         { for (i = 1; i <= NF; i++) { while (k < n && want[k] != $i) k++; if (k++ >= n) bad = 1 } }
         END { exit bad }' "$whole" "$file"
}

# A check the program does not pass yet, for a fault recorded under
# "## Faults" in docs/reliability.md: reported, not counted as a failure.
# Once the fault is fixed, turn the call into a fail.

# faults_tape_program ASM DIR: assembles into DIR/many.mem.112 a program
# that writes 8 x 4096 numbers onto the tape (about 190 KB, more than a pipe
# holds), each the one before plus 669 in 12 bits, and puts what it writes
# into DIR/whole.112. ASM is the assembler; further arguments go to it
# (-D SAY_DONE: the program prints DONE once the tape is closed).
faults_tape_program() {
    local asm=$1 dir=$2
    shift 2
cat >"$dir/many.asm" <<'EOF'
        *0200
START:  TOW
        LDA OUTERN
        STA OUTER
NEXTO:  CLA
        STA INNER
LOOP:   LDA VALUE
        ADD STEP
        STA VALUE
        TWR
        JMP .-1
        ISZ INNER
        JMP LOOP
        ISZ OUTER
        JMP NEXTO
        TCL
        IFDEF SAY_DONE
        LDA =DONE
        STA NEXT
PLOOP:  LDA I NEXT
        SKNZ
        HLT
        PRT
        JMP .-1
        ISZ NEXT
        JMP PLOOP
NEXT:   0
DONE:   TEXT "DONE"
        0
        ENDIF
        HLT
VALUE:  0
INNER:  0
OUTER:  0
STEP:   669
OUTERN: -8
EOF
    "$asm" "$dir/many.asm" --image "$dir/many.mem.112" "$@" || return 1
    awk 'BEGIN { for (k = 0; k < 32768; k++) { v = (v + 669) % 4096; printf " %d ", v } }' >"$dir/whole.112"
}
