#!/usr/bin/env bash
# The arrows between the parts hold: tools/check_arrows.sh names every
# include across a forbidden arrow, in either form and in every kind of
# source file, and the build gives no part a way to such a header, so that
# its include does not compile. Both on scratch files; the tree is only read.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
check=$source/tools/check_arrows.sh

# --- The script, on a small tree of its own --------------------------------------
# A clean tree: includes within the arrows, a library's and a system's header.
tree=$work/tree
mkdir -p "$tree/cpu" "$tree/devices" "$tree/panel" "$tree/app"
printf '#pragma once\n#include <cstdint>\n#include "cpu/machine_state.h"\n' >"$tree/cpu/run_observer.h"
printf '#include <sys/stat.h>\n' >"$tree/cpu/predecoded_stretch_body.inc"
printf '#include "cpu/run_observer.h"\n#include <storage/word_file.h>\n' >"$tree/devices/io.cpp"
printf '#include "app/debugger_window.h"\n#include <QWidget>\n' >"$tree/app/main_qt.cpp"
printf '#pragma once\n' >"$tree/panel/panel_geometry.h"
"$check" "$tree" >"$work/out" 2>&1 || fail "a clean tree fails the check: $(cat "$work/out")"

# The holes: an angle-bracket include of the panel in cpu/, a quoted one of
# the devices in a body included by the processor, the Debugger window and
# Qt in the machine's own files.
printf '#include <panel/panel_geometry.h>\n' >>"$tree/cpu/run_observer.h"
printf '#  include "devices/io.h"\n' >>"$tree/cpu/predecoded_stretch_body.inc"
printf '#include "app/debugger_window.h"\n#include <QString>\n' >"$tree/app/machine.cpp"
"$check" "$tree" >"$work/out" 2>&1
status=$?
[[ $status -eq 1 ]] || fail "the holes: exited $status, expected 1"
for hole in 'cpu/run_observer.h:4: includes <panel/panel_geometry.h>' \
    'cpu/predecoded_stretch_body.inc:2: includes "devices/io.h"' \
    'app/machine.cpp:1: includes "app/debugger_window.h"' \
    'app/machine.cpp:2: includes Qt (QString)'; do
    grep -qF "$hole" "$work/out" || fail "the check does not name $hole: $(cat "$work/out")"
done
grep -qF '4 include(s) across a forbidden arrow' "$work/out" ||
    fail "the check counts other holes than the four: $(cat "$work/out")"

# --- The build: a forbidden header is not found ------------------------------------
commands=$build/compile_commands.json
[[ -f "$commands" ]] || fail "no $commands"
# The compiler and its include roots and standard for a file of the tree.
commands_of() {
    python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1])):
    if len(sys.argv) < 3 or entry["file"] == sys.argv[2]: print(entry["command"])' "$commands" "$@"
}
flags_of() {
    commands_of "$source/$1" | head -1 |
        grep -oE '^[^ ]+|-I[^ ]+|-isystem [^ ]+|-std=[^ ]+' | tr '\n' ' '
}
# compiles FILE INCLUDE: whether a file of FILE's part that holds only that
# include compiles, the compiler's messages left in $work/compiler.
compiles() {
    local flags
    flags=$(flags_of "$1")
    [[ -n "$flags" ]] || { fail "$1 is not in $commands"; return 2; }
    mkdir -p "$work/probe/${1%/*}"
    printf '#include %s\n' "$2" >"$work/probe/$1"
    # shellcheck disable=SC2086
    $flags -fsyntax-only -x c++ "$work/probe/$1" >"$work/compiler" 2>&1
}

compiles cpu/run_control.cpp '"cpu/machine_state.h"' ||
    fail "the processor cannot include its own header: $(head -3 "$work/compiler")"
compiles panel/lamps.cpp '<panel/panel_geometry.h>' ||
    fail "the panel cannot include its own header: $(head -3 "$work/compiler")"
compiles devices/io.cpp '"storage/word_file.h"' ||
    fail "the devices cannot include storage: $(head -3 "$work/compiler")"
for planted in '<panel/panel_geometry.h>' '"panel/panel_geometry.h"' '"devices/io.h"' \
    '"platform/headless/headless_platform.h"'; do
    if compiles cpu/run_control.cpp "$planted"; then
        fail "$planted compiles in cpu/"
    else
        grep -qF "${planted:1:${#planted}-2}: No such file" "$work/compiler" ||
            fail "$planted in cpu/ fails otherwise than by a missing header: $(head -3 "$work/compiler")"
    fi
done
compiles storage/word_file.cpp '"platform/qt/qt_platform.h"' && fail "the Qt backend compiles in storage/"
compiles app/machine.cpp '"app/debugger_window.h"' && fail "the Debugger window compiles in app/"
# No part, tool or test has the source tree itself on its include path.
if commands_of | grep -E -- "-I$source( |\$)" >/dev/null; then
    fail "the source tree is on an include path"
fi

finish arrows
