#!/usr/bin/env bash
# Makes the tapes the build assembled (build/tapes/NAME.112) reachable by
# their bare names from the working directory the emulator starts in: a
# symbolic link NAME.112 to each, so that typing NAME into the Cassette
# window finds it, and a link NAME.map to each tape's debug map beside it,
# where the debugger looks for it. A file of that name that is not such a
# link (a tape or map of the user's own, and always mainmem.112) is left
# alone; a link that leads nowhere any more is made again.
#
# Usage: tools/link-tapes.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
[[ -d "$build/tapes" ]] || exit 0
build=$(cd "$build" && pwd)
for tape in "$build"/tapes/*.112 "$build"/tapes/*.map; do
    [[ -e "$tape" ]] || continue
    name=$(basename "$tape")
    link="$work/$name"
    [[ "$name" == mainmem.112 ]] && continue
    if [[ -L "$link" && ! -e "$link" ]]; then
        rm -f "$link"  # a link to nowhere (the build moved): made again below
    fi
    if [[ -L "$link" ]]; then
        [[ "$(readlink "$link")" == "$tape" ]] && continue  # linked at an earlier start
        echo "link-tapes: $link is a link of its own; it stays at $tape" >&2
        continue
    fi
    if [[ -e "$link" ]]; then
        echo "link-tapes: $link exists; it stays at $tape" >&2
        continue
    fi
    ln -s "$tape" "$link"
done
