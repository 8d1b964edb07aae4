#!/usr/bin/env bash
# The web page's benchmarks (bench/web_bench.mjs) in headless Chromium:
# builds the site from BUILD_DIR's tapes into BUILD_DIR/web-site, then runs
# them against that build's h112-run.
#
# Usage: bench/web_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: bench/web_bench.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
chromium=${H112_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[[ -n "$chromium" ]] || { echo "web_bench: chromium not found" >&2; exit 1; }
"$src/tools/build-web.sh" "$build/web-site" "$build/tapes"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/h112-web-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export H112_SITE="$build/web-site" H112_BUILD="$build" H112_CHROMIUM="$chromium" H112_TEST_TMP="$scratch"
cd "$src/tests/web"
node ../../bench/web_bench.mjs
