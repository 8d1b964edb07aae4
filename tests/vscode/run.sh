#!/usr/bin/env bash
# The tests of the VS Code extension (editors/vscode), run by node --test:
# `grammar` (the default) checks the grammar on the assembler's table, a
# fixture and every program, and the manifest, and runs vscode-tmgrammar-test
# on the annotated sample fixtures/scopes.test.h112asm; `vsix` packages this build's
# debug adapter with tools/build-vsix.sh and checks the package. Exits 77
# (CTest's skip) with a message when node is missing.
#
# Usage: tests/vscode/run.sh BUILD_DIR SOURCE_DIR [grammar|vsix]
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
what=${3:-grammar}
if ! command -v node >/dev/null; then
    echo "SKIP: node not found (tools/install-deps.sh installs Node.js)"
    exit 77
fi
# The grammar's tests need vscode-textmate; the package, the packager too.
dirs=(tests/vscode)
[[ "$what" == vsix ]] && dirs+=(editors/vscode)
for dir in "${dirs[@]}"; do
    if [[ ! -d "$src/$dir/node_modules" ]]; then
        echo "FAIL: $dir/node_modules is missing: run tools/install-deps.sh" >&2
        exit 1
    fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/h112-vscode.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export H112_BUILD="$build" H112_ASM="$build/h112-asm" H112_TEST_TMP="$scratch"
cd "$src/tests/vscode"
case "$what" in
    grammar)
        node --test grammar.test.mjs manifest.test.mjs
        # The scopes each construct of an annotated sample must get.
        node_modules/.bin/vscode-tmgrammar-test \
            -g "$src/editors/vscode/syntaxes/h112asm.tmLanguage.json" 'fixtures/*.test.h112asm' ;;
    vsix) node --test vsix.test.mjs ;;
    *) echo "usage: $0 BUILD_DIR SOURCE_DIR [grammar|vsix]" >&2; exit 2 ;;
esac
