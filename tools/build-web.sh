#!/usr/bin/env bash
# Builds the H-112's web page with Debian's emscripten: the machine's own
# sources (cpu/ platform/ storage/ devices/ panel/ debug/ app/) behind the
# web backend (platform/web/), with the program library's tapes, into a
# self-contained site: SITE_DIR (default build-web/site/) holds index.html,
# page.js, page.css, h112.js, h112.wasm and h112.data.
#
# Usage: tools/build-web.sh [SITE_DIR [TAPES_DIR]]
#   TAPES_DIR  the assembled program library (default build/tapes, which
#              the desktop build makes)
# Exits 1 with a message when em++ is missing or a step fails.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
site=$(realpath -m "${1:-$src/build-web/site}")
tapes=$(realpath -m "${2:-$src/build/tapes}")
work=$(dirname "$site")/web-objects
command -v em++ >/dev/null || { echo "build-web: em++ not found (tools/install-deps.sh installs emscripten)" >&2; exit 1; }
[[ -d "$tapes" ]] || { echo "build-web: no program library at $tapes (build the desktop program first)" >&2; exit 1; }

# emscripten's own needs on Debian: its node finds its modules here, and it
# would otherwise write its files with no permission bits at all.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
umask 022

# The include roots, as the desktop build makes them: each part sees the
# folders of the parts it may use, and platform/ only its own top level.
roots=$work/include
rm -rf "$roots"
mkdir -p "$roots/platform/platform" "$roots/app/app" "$roots/platform_web/platform"
for part in cpu storage devices panel debug; do
    mkdir -p "$roots/$part"
    ln -s "$src/$part" "$roots/$part/$part"
done
for header in "$src"/platform/*.h; do ln -s "$header" "$roots/platform/platform/"; done
for header in "$src"/app/*.h; do
    [[ $(basename "$header") == debugger_window.h ]] || ln -s "$header" "$roots/app/app/"
done
ln -s "$src/platform/web" "$roots/platform_web/platform/web"
includes=()
for root in cpu storage devices panel debug platform app platform_web; do includes+=(-I "$roots/$root"); done

sources=()
for folder in cpu platform storage devices panel debug; do sources+=("$src/$folder"/*.cpp); done
sources+=("$src"/app/lifecycle.cpp "$src"/app/machine.cpp "$src"/platform/web/*.cpp "$src"/app/main_web.cpp)
flags=(-std=c++20 -O3 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
       -Wold-style-cast -Werror)
mkdir -p "$work/objects" "$site"
echo "build-web: compiling ${#sources[@]} sources"
printf '%s\n' "${sources[@]}" | xargs -P "${H112_JOBS:-8}" -I{} sh -c '
    object="$0/objects/$(echo "{}" | tr / _).o"
    em++ "$@" -c "{}" -o "$object"' "$work" "${flags[@]}" "${includes[@]}"

echo "build-web: linking"
mkdir -p "$work/library"
cp "$tapes"/*.112 "$work/library/"
em++ -O3 -o "$work/h112.js" "$work"/objects/*.o \
    --js-library "$src/platform/web/web_library.js" \
    -sASYNCIFY -sASYNCIFY_IMPORTS='["h112web_wait","h112web_turn","h112web_sleep","h112web_ask"]' \
    -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 \
    -sEXPORTED_FUNCTIONS='["_main","_malloc","_free"]' -sEXIT_RUNTIME=0 \
    -sENVIRONMENT=web \
    --preload-file "$work/library@/library"
cp "$work"/h112.js "$work"/h112.wasm "$work"/h112.data "$site/"
cp "$src"/platform/web/site/index.html "$src"/platform/web/site/page.js \
   "$src"/platform/web/site/page.css "$site/"
echo "build-web: the site is in $site"
