#!/usr/bin/env bash
# Builds the reference Library build/library.db from the CWE catalogue when it
# is missing. Exits 3 when the catalogue cannot be fetched, 1 when the build
# itself fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ -f "$root/build/library.db" ]; then
    exit 0
fi
if [ ! -f "$root/build/cwe/cwe-archive.xml" ]; then
    "$root/scripts/fetch-cwe.sh" "$root/build/cwe" || exit 3
fi
cmake --build "$root/build" --target library
