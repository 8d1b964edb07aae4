#!/usr/bin/env bash
# Every file the tools write, through every kind of name: h112-run's
# --dump-state and --dump-memory, h112-asm's --symbols, --listing, -o and
# --image. A plain file is replaced; the tool's own standard output (a
# shell's `>` and `>>`, a pipe, a file deleted while it is open) is written
# through the stream, after what the program printed and after what the
# file held; a link keeps its link and the file it names (existing or not,
# at the end of a chain) is written; a link into a directory that does not
# exist fails with one line naming the link, and nothing is made.
#
# The name that stands for standard output is a link in the test's own
# directory to /proc/self/fd/1, as /dev/stdout is one: a save that replaced
# it could replace only files in the test's directory.
#
# Usage: output_names.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
asm=$build/h112-asm
hello=$build/programs/hello.mem.112
src=$source/programs/src/hello.asm
lib=$source/programs/lib

# produce OUTPUT NAME: runs the tool that writes OUTPUT, writing it to NAME.
produce() {
    local output=$1 name=$2
    case $output in
        state) "$run" --image "$hello" --start 200 --dump-state "$name" ;;
        memory) "$run" --image "$hello" --start 200 --dump-memory "$name" ;;
        symbols) "$asm" "$src" -I "$lib" --symbols "$name" ;;
        listing) "$asm" "$src" -I "$lib" --listing "$name" ;;
        tape) "$asm" "$src" -I "$lib" -o "$name" ;;
        image) "$asm" "$src" -I "$lib" --image "$name" ;;
    esac
}

# The tree of `dir`, links shown with what they hold.
tree_of() { (cd "$1" && find . -mindepth 1 -printf '%p %y %l\n' | sort); }

for output in state memory symbols listing tape image; do
    ref=$work/ref-$output
    mkdir "$ref"
    produce "$output" "$ref/file" >"$ref/printed" 2>"$work/stderr" ||
        { fail "$output: the plain run failed: $(cat "$work/stderr")"; continue; }
    [[ -s "$ref/file" ]] || fail "$output: the plain run wrote nothing"
    cat "$ref/printed" "$ref/file" >"$ref/stream"

    d=$work/$output
    mkdir -p "$d/t" "$d/a" "$d/b"
    ln -s /proc/self/fd/1 "$d/stdout"

    # A plain file, replaced.
    echo old >"$d/plain"
    produce "$output" "$d/plain" >"$work/printed" 2>"$work/stderr" || fail "$output into a file: $(cat "$work/stderr")"
    cmp -s "$d/plain" "$ref/file" || fail "$output into a file: not the output"

    # > and >>: what the program printed and what was there stay before it.
    echo stale >"$d/run.log"
    produce "$output" "$d/stdout" >"$d/run.log" 2>"$work/stderr" || fail "$output > run.log: $(cat "$work/stderr")"
    cmp -s "$d/run.log" "$ref/stream" || fail "$output > run.log: holds '$(head -c 80 "$d/run.log")'"
    echo earlier >"$d/build.log"
    produce "$output" "$d/stdout" >>"$d/build.log" 2>"$work/stderr" || fail "$output >> build.log: $(cat "$work/stderr")"
    cmp -s "$d/build.log" <(echo earlier; cat "$ref/stream") ||
        fail "$output >> build.log: holds '$(head -c 80 "$d/build.log")'"

    # A pipe.
    produce "$output" "$d/stdout" 2>"$work/stderr" | cat >"$d/piped"
    cmp -s "$d/piped" "$ref/stream" || fail "$output | cat: got '$(head -c 80 "$d/piped")'"

    # A file deleted while the stream is open on it: written through the
    # stream, and nothing new in the directory.
    exec {gone}<>"$d/gone.log"
    rm "$d/gone.log"
    produce "$output" "$d/stdout" >&"$gone" 2>"$work/stderr" || fail "$output > deleted file: $(cat "$work/stderr")"
    cmp -s "/proc/$$/fd/$gone" "$ref/stream" || fail "$output > deleted file: not the output"
    exec {gone}>&-

    # Links: to a file, to nothing yet, a chain of them (each hop read from
    # its own link's directory).
    echo old >"$d/t/linked"
    ln -s t/linked "$d/link"
    ln -s t/new "$d/dangling"
    ln -s ../b/l2 "$d/a/l1"
    ln -s chained "$d/b/l2"
    for name in link dangling a/l1; do
        produce "$output" "$d/$name" >"$work/printed" 2>"$work/stderr" || fail "$output into $name: $(cat "$work/stderr")"
    done
    for file in t/linked t/new b/chained; do
        cmp -s "$d/$file" "$ref/file" || fail "$output through a link: $file is not the output"
    done
    [[ "$(readlink "$d/link") $(readlink "$d/dangling") $(readlink "$d/a/l1") $(readlink "$d/b/l2")" == \
        "t/linked t/new ../b/l2 chained" ]] || fail "$output: a link was replaced"

    # A link into a directory that does not exist.
    ln -s nowhere/file "$d/lost"
    before=$(tree_of "$d")
    produce "$output" "$d/lost" >"$work/printed" 2>"$work/stderr"
    status=$?
    [[ $status == 2 ]] || fail "$output into a link into nowhere: status $status"
    [[ $(wc -l <"$work/stderr") == 1 ]] && grep -qF "$d/lost: No such file or directory" "$work/stderr" ||
        fail "$output into a link into nowhere: '$(cat "$work/stderr")'"
    [[ "$(tree_of "$d")" == "$before" ]] || fail "$output into a link into nowhere changed the directory"

    # Nothing but what the cases made.
    [[ "$(cd "$d" && find . -mindepth 1 | sort | tr '\n' ' ')" == \
        "./a ./a/l1 ./b ./b/chained ./b/l2 ./build.log ./dangling ./link ./lost ./piped ./plain ./run.log ./stdout ./t ./t/linked ./t/new " ]] ||
        fail "$output: the directory holds $(cd "$d" && find . -mindepth 1 | sort | tr '\n' ' ')"
    echo "-- $output: a file, > and >>, a pipe, a deleted file, links to a file, to nothing, a chain, into nowhere"
done

finish output_names
