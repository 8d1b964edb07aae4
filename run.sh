#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and starts the emulator.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
exec build/h112 "$@"
