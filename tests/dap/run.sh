#!/usr/bin/env bash
# The debug adapter's tests through the protocol's test client: runs
# tests/dap/*.test.mjs with node --test against BUILD/h112-dap, in a scratch
# directory of their own. The client comes from tests/dap/node_modules
# (tools/install-deps.sh installs it from the lock file).
#
# Usage: tests/dap/run.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
if [[ ! -d "$src/tests/dap/node_modules/@vscode/debugadapter-testsupport" ]]; then
    echo "FAIL: tests/dap/node_modules has no @vscode/debugadapter-testsupport: run tools/install-deps.sh" >&2
    exit 1
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/h112-dap.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Debian's node looks for packaged modules only where NODE_PATH says.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export H112_BUILD="$build" H112_SOURCE="$src" H112_TEST_TMP="$scratch"
cd "$src/tests/dap"
node --test ./*.test.mjs
