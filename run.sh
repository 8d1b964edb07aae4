#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and starts the
# emulator here, with the program library's tapes reachable by name (hello,
# echo, ...: see tools/link-tapes.sh; a mainmem.112 here is never touched).
#
# ./run.sh --web builds the web page as well (tools/build-web.sh, into
# build-web/site/) and serves it on http://127.0.0.1:8112/ (loopback only)
# until it is interrupted; H112_WEB_PORT chooses another port.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
if [[ "${1:-}" == --web ]]; then
    tools/build-web.sh build-web/site build/tapes
    exec node tools/serve-web.mjs build-web/site "${H112_WEB_PORT:-8112}"
fi
tools/link-tapes.sh build .
exec build/h112 "$@"
