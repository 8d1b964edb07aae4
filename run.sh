#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and starts the
# emulator here, with the program library's tapes reachable by name (hello,
# echo, ...: see tools/link-tapes.sh; a mainmem.112 here is never touched).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
tools/link-tapes.sh build .
exec build/h112 "$@"
