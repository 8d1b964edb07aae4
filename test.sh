#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs every test.
# Exits non-zero when anything fails. H112_WERROR=ON treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DH112_WERROR="${H112_WERROR:-OFF}"
cmake --build build
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
