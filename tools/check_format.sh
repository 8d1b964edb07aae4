#!/usr/bin/env bash
# Checks that every C and C++ file of the tree is formatted as .clang-format
# says, the bodies included into other files (.inc) with them, but not the
# machine's own programs (programs/, whose .inc files are the assembler's
# includes); prints the files that are not and exits 1. Format them with
#   git ls-files '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' '*.inc' ':(exclude)programs/' | xargs clang-format -i
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed" >&2; exit 1; }

unformatted=()
while IFS= read -r file; do
    [[ -f "$file" ]] || continue  # removed from the tree, not yet from the index
    [[ $file == programs/* ]] && continue  # the program library's .inc files are assembly
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' \
    '*.inc' ':(exclude)programs/')

if ((${#unformatted[@]} > 0)); then
    printf '%s: not formatted\n' "${unformatted[@]}"
    echo "check_format: ${#unformatted[@]} file(s) not formatted (clang-format -i)" >&2
    exit 1
fi
echo "check_format: every file is formatted"
