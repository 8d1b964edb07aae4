#!/usr/bin/env bash
# Packages the VS Code extension (editors/vscode) for Linux x64 with the
# debug adapter this build made: BUILD_DIR/h112-dap goes into the
# extension's bin/, and the package is BUILD_DIR/h112-VERSION.vsix (VERSION
# from the extension's package.json). Works offline: the packager comes
# from editors/vscode/node_modules (tools/install-deps.sh installs it).
#
# The extension is copied to a staging directory in BUILD_DIR and packaged
# there, so the source tree is left as it is; the .vsix takes its name only
# once it is whole.
#
# Usage: tools/build-vsix.sh [BUILD_DIR]     (default: build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
ext=$src/editors/vscode
build=${1:-$src/build}

fail() {
    echo "build-vsix: $*" >&2
    exit 1
}

[[ -d "$build" ]] || fail "$build is not a build directory (configure and build first: cmake -S . -B build -G Ninja && cmake --build build)"
build=$(cd "$build" && pwd)
adapter=$build/h112-dap
[[ -e "$adapter" ]] || fail "the debug adapter $adapter is missing: build it first (cmake --build $build --target h112-dap)"
[[ -f "$adapter" && -x "$adapter" ]] || fail "the debug adapter $adapter is not an executable file"
command -v node >/dev/null || fail "node is not on PATH (tools/install-deps.sh installs Node.js)"
vsce=$ext/node_modules/@vscode/vsce/vsce
[[ -f "$vsce" ]] || fail "the packager is missing ($vsce): run tools/install-deps.sh, or npm ci in editors/vscode"

version=$(node -e 'process.stdout.write(require(process.argv[1]).version)' "$ext/package.json")
out=$build/h112-$version.vsix

stage=$(mktemp -d "$build/vsix-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/extension"
tar -C "$ext" --exclude=./node_modules --exclude=./bin -cf - . | tar -C "$stage/extension" -xf -
mkdir "$stage/extension/bin"
cp "$adapter" "$stage/extension/bin/h112-dap"
chmod 0755 "$stage/extension/bin/h112-dap"

(cd "$stage/extension" &&
    node "$vsce" package --no-dependencies --target linux-x64 \
        --allow-missing-repository --skip-license --out "$stage/h112.vsix") ||
    fail "the packager failed on $ext (its messages are above)"
mv -f "$stage/h112.vsix" "$out"
echo "$out"
