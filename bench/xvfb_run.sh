#!/usr/bin/env bash
# Runs h112_bench_run on an X server of its own (Xvfb), so that the Qt
# benchmarks go through the X11 platform as the windowed program does.
# Options after BUILD_DIR go to the benchmark, e.g.
#   bench/xvfb_run.sh build-bench --benchmark_filter='run_loop|naive|bare'
#
# Usage: bench/xvfb_run.sh BUILD_DIR [benchmark options...]
set -uo pipefail
build=$(cd "${1:?usage: bench/xvfb_run.sh BUILD_DIR [benchmark options...]}" && pwd) || exit 2
shift
bench="$build/bench/h112_bench_run"
[[ -x "$bench" ]] || { echo "no $bench: build the target h112_bench_run first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/h112-bench.XXXXXX")
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
for ((i = 0; i < 100; i++)); do
    [[ -s "$tmp/display" ]] && break
    sleep 0.1
done
[[ -s "$tmp/display" ]] || { echo "Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$tmp/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"

"$bench" "$@"
