#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt that are missing, with
# Node.js and npm where no node or npm is on PATH (a machine may have its
# own), then the browser tests' npm packages (tests/web, from its lock file)
# when they are not there yet. Runs apt-get as root, through sudo otherwise;
# does nothing when all are there.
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

# The browser tests drive Chromium through puppeteer-core, pinned by the
# lock file; it never downloads a browser of its own.
npm_packages() {
    local web="$here/../tests/web"
    [[ -f "$web/node_modules/.package-lock.json" && \
       "$web/node_modules/.package-lock.json" -nt "$web/package-lock.json" ]] && return 0
    echo "Installing the browser tests' npm packages (tests/web)"
    (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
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
