#!/usr/bin/env bash
# Checks that every file of the program includes only what its part may use:
#
#   cpu/                   cpu
#   platform/*             platform (its top level)
#   platform/headless      platform, platform/headless
#   platform/qt            platform, platform/qt, and Qt
#   platform/web           platform, platform/web, and emscripten
#   storage/               storage, platform
#   asm/                   asm, cpu, storage, platform
#   devices/               devices, cpu, storage, platform
#   panel/                 panel, devices, cpu, storage, platform
#   debug/                 debug, devices, cpu, storage, platform
#   app/                   app, panel, debug, devices, cpu, storage, platform
#   app/debugger_*         the Debugger window: app, asm, panel, debug, devices,
#                          cpu, storage, platform, and Qt
#   app/main_qt.cpp        the program: every part, and Qt
#   app/main_web.cpp       the web page: the machine's parts, platform/web, and
#                          emscripten
#   dap/                   the debug adapter: dap, app, asm, panel, debug,
#                          devices, cpu, storage, platform, platform/headless;
#                          no Qt
#   tools/                 every part (dap too) but platform/qt, platform/web and the
#                          Debugger window; no Qt, no emscripten
#
# An include names a part by its folder, in either form ("cpu/x.h" or
# <cpu/x.h>); an include without a folder of the tree ("x.h") is a fault in
# these folders, as each part names its own headers by their folder too.
# Every source file counts, whatever its extension (.h .hpp .cpp .cc .c
# .inc ...). Prints each include that crosses a forbidden arrow and exits 1
# if there is one. Usage: tools/check_arrows.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

folders=(app asm cpu dap debug devices panel platform storage tools)
# The folders of the tree an include may name; anything else in angle
# brackets (<vector>, <sys/stat.h>, <CLI/CLI.hpp>) is a library's.
tree_folders="app asm bench cpu dap debug devices fuzz panel platform programs storage tests tools"
sources='\.(h|hh|hpp|hxx|c|cc|cpp|cxx|inc|ipp|tcc)$'

# The parts a file's own includes may name, by the file's path.
allowed() {
    case "$1" in
        cpu/*) echo "cpu" ;;
        platform/headless/*) echo "platform platform/headless" ;;
        platform/qt/*) echo "platform platform/qt" ;;
        platform/web/*) echo "platform platform/web" ;;
        platform/*) echo "platform" ;;
        storage/*) echo "storage platform" ;;
        asm/*) echo "asm cpu storage platform" ;;
        devices/*) echo "devices cpu storage platform" ;;
        panel/*) echo "panel devices cpu storage platform" ;;
        debug/*) echo "debug devices cpu storage platform" ;;
        app/debugger_*) echo "debugger_window app asm panel debug devices cpu storage platform" ;;
        app/main_qt.*) echo "app debugger_window asm panel debug devices cpu storage platform platform/qt" ;;
        app/main_web.*) echo "app panel debug devices cpu storage platform platform/web" ;;
        app/*) echo "app panel debug devices cpu storage platform" ;;
        dap/*) echo "dap app asm panel debug devices cpu storage platform platform/headless" ;;
        tools/*) echo "tools dap app asm panel debug devices cpu storage platform platform/headless" ;;
    esac
}

# Whether a file may include Qt's headers.
qt_allowed() { [[ "$1" == platform/qt/* || "$1" == app/main_qt.* || "$1" == app/debugger_* ]]; }
# Whether a file may include emscripten's headers (the browser's).
emscripten_allowed() { [[ "$1" == platform/web/* || "$1" == app/main_web.* ]]; }

# The part an included path names: platform/qt/x.h is platform/qt,
# app/debugger_*.h the Debugger window, cpu/x.h cpu; "" for a path
# without a folder.
part_of() {
    case "$1" in
        app/debugger_*) echo "debugger_window" ;;
        platform/qt/*) echo "platform/qt" ;;
        platform/headless/*) echo "platform/headless" ;;
        platform/web/*) echo "platform/web" ;;
        */*) echo "${1%%/*}" ;;
        *) echo "" ;;
    esac
}

# The files to check: those git knows (tracked or not ignored), or in a tree
# that is no git work tree every file.
list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard "${folders[@]/%//*}"
    else
        find "${folders[@]}" -type f 2>/dev/null | sort
    fi
}

faults=0
include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'
while IFS= read -r file; do
    [[ -f "$file" ]] || continue  # removed from the tree, not yet from the index
    rules=$(allowed "$file")
    [[ -n "$rules" ]] || continue
    while IFS=: read -r line text; do
        spelled=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<][^">]*[">]).*/\1/' <<<"$text")
        included=${spelled:1:${#spelled}-2}
        if [[ "$spelled" == \<* ]]; then
            [[ "$included" == */* && " $tree_folders " == *" ${included%%/*} "* ]] || continue
        fi
        part=$(part_of "$included")
        ok=0
        for rule in $rules; do [[ "$part" == "$rule" ]] && ok=1; done
        if ((ok == 0)); then
            echo "$file:$line: includes $spelled, which its part may not use"
            faults=$((faults + 1))
        fi
    done < <(grep -nE "$include_line" "$file" || true)
    if ! qt_allowed "$file"; then
        while IFS=: read -r line text; do
            echo "$file:$line: includes Qt ($(sed -E 's/.*<([^>]+)>.*/\1/' <<<"$text")) outside the Qt backend and the Debugger window"
            faults=$((faults + 1))
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file" || true)
    fi
    if ! emscripten_allowed "$file"; then
        while IFS=: read -r line text; do
            echo "$file:$line: includes emscripten ($(sed -E 's/.*<([^>]+)>.*/\1/' <<<"$text")) outside the web backend and the web page"
            faults=$((faults + 1))
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<emscripten' "$file" || true)
    fi
done < <(list_files | grep -E "$sources")

if ((faults > 0)); then
    echo "check_arrows: $faults include(s) across a forbidden arrow" >&2
    exit 1
fi
echo "check_arrows: every include follows the arrows"
