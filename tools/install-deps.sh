#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt that are missing, with
# Node.js and npm where no node or npm is on PATH (a machine may have its
# own), then the npm packages of the browser tests (tests/web), of the
# VS Code extension (editors/vscode, tests/vscode) and of the debug
# adapter's tests (tests/dap), each from its lock file, when they are not
# there yet. Runs apt-get as root, through sudo
# otherwise; does nothing when all are there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

missing=()
while read -r pkg; do
    case "$pkg" in ''|'#'*) continue ;; esac
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done < "$here/packages.txt"

command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

# The npm packages of a directory, from its lock file, unless they are
# there already and newer than it.
npm_ci() {
    local dir="$here/../$1"
    [[ -f "$dir/node_modules/.package-lock.json" && \
       "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]] && return 0
    echo "Installing the npm packages of $1 ($2)"
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
}

# The browser tests drive Chromium through puppeteer-core, pinned by the
# lock file; it never downloads a browser of its own. The VS Code
# extension is packaged by @vscode/vsce, and its grammar tested through
# vscode-textmate and vscode-oniguruma. The debug adapter's tests run
# through the protocol's test client, @vscode/debugadapter-testsupport.
npm_packages() {
    npm_ci tests/web "the browser tests"
    npm_ci editors/vscode "the VS Code extension's packager"
    npm_ci tests/vscode "the VS Code extension's tests"
    npm_ci tests/dap "the debug adapter's tests"
}

if [[ ${#missing[@]} -eq 0 ]]; then
    npm_packages
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
npm_packages
