#!/usr/bin/env bash
# The browser tests of the web page: builds the site into BUILD/web-site
# (tools/build-web.sh, from the tapes this build assembled) and runs
# tests/web/*.test.mjs with node --test in headless Chromium. Exits 77
# (CTest's skip) with a message when emscripten or Chromium is missing.
#
# Usage: tests/web/run.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
chromium=${H112_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if ! command -v em++ >/dev/null; then
    echo "SKIP: em++ not found (tools/install-deps.sh installs emscripten)"
    exit 77
fi
if [[ -z "$chromium" ]]; then
    echo "SKIP: chromium not found (tools/install-deps.sh installs it; H112_CHROMIUM names another)"
    exit 77
fi
if [[ ! -d "$src/tests/web/node_modules/puppeteer-core" ]]; then
    echo "FAIL: tests/web/node_modules has no puppeteer-core: run tools/install-deps.sh" >&2
    exit 1
fi
H112_JOBS=4 "$src/tools/build-web.sh" "$build/web-site" "$build/tapes"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/h112-web.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export H112_SITE="$build/web-site" H112_BUILD="$build" H112_CHROMIUM="$chromium" \
       H112_TEST_TMP="$scratch" H112_SCREENSHOTS="$build/web-screenshots"
cd "$src/tests/web"
# One browser at a time: each test file starts its own.
node --test --test-concurrency=1 ./*.test.mjs
