#!/usr/bin/env bash
# Checks that every file of the program includes only what its part may use:
#
#   cpu/              cpu
#   platform/*        platform (its top level)
#   platform/headless platform, platform/headless
#   platform/qt       platform, platform/qt, and Qt
#   storage/          storage, platform
#   devices/          devices, cpu, storage, platform
#   panel/            panel, devices, cpu, storage, platform
#   debug/            debug, devices, cpu, storage, platform
#   app/              every part; Qt only in main_qt.cpp and debugger_window.*
#   asm/              asm, cpu, storage, platform
#   tools/            every part but platform/qt, tools, asm; no Qt
#
# Prints each include that crosses a forbidden arrow and exits 1 if there
# is one. Usage: tools/check_arrows.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The folders a file's own includes may name, by the file's folder.
allowed() {
    case "$1" in
        cpu/*) echo "cpu" ;;
        platform/headless/*) echo "platform platform/headless" ;;
        platform/qt/*) echo "platform platform/qt" ;;
        platform/*) echo "platform" ;;
        storage/*) echo "storage platform" ;;
        devices/*) echo "devices cpu storage platform" ;;
        panel/*) echo "panel devices cpu storage platform" ;;
        app/main_qt.cpp | app/debugger_window.*) echo "app panel devices cpu storage platform platform/qt debug asm" ;;
        debug/*) echo "debug devices cpu storage platform" ;;
        app/*) echo "app panel devices cpu storage platform debug" ;;
        asm/*) echo "cpu storage platform asm" ;;
        tools/*) echo "app panel devices cpu storage platform platform/headless tools asm debug" ;;
    esac
}

# Whether a file may include Qt's headers.
qt_allowed() { [[ "$1" == platform/qt/* || "$1" == app/main_qt.cpp || "$1" == app/debugger_window.* ]]; }

# The folder an included path names: platform/qt/x.h gives platform/qt,
# platform/x.h gives platform, cpu/x.h gives cpu.
folder_of() {
    local dir=${1%/*}
    [[ "$dir" == "$1" ]] && dir=""
    echo "$dir"
}

faults=0
while IFS= read -r file; do
    [[ -f "$file" ]] || continue  # removed from the tree, not yet from the index
    rules=$(allowed "$file")
    [[ -n "$rules" ]] || continue
    while IFS=: read -r line text; do
        included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
        dir=$(folder_of "$included")
        ok=0
        for rule in $rules; do [[ "$dir" == "$rule" ]] && ok=1; done
        if ((ok == 0)); then
            echo "$file:$line: includes \"$included\", which its part may not use"
            faults=$((faults + 1))
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    if ! qt_allowed "$file"; then
        while IFS=: read -r line text; do
            echo "$file:$line: includes Qt ($(sed -E 's/.*<([^>]+)>.*/\1/' <<<"$text")) outside the Qt backend"
            faults=$((faults + 1))
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file" || true)
    fi
done < <(git ls-files --cached --others --exclude-standard 'app/*' 'asm/*' 'cpu/*' 'debug/*' 'devices/*' 'panel/*' 'platform/*' 'storage/*' 'tools/*' |
    grep -E '\.(h|cpp)$')

if ((faults > 0)); then
    echo "check_arrows: $faults include(s) across a forbidden arrow" >&2
    exit 1
fi
echo "check_arrows: every include follows the arrows"
