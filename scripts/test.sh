#!/usr/bin/env bash
# Installs what is missing, builds Tessivar with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
# The built library.db is checked by tst_makelibrary. Without the registry the
# catalogue cannot be fetched and that check skips; a failing build fails.
library=0
"$root/scripts/make-library.sh" || library=$?
if [ "$library" -eq 3 ]; then
    echo "warning: the CWE catalogue could not be fetched; the check of library.db skips" >&2
elif [ "$library" -ne 0 ]; then
    exit "$library"
fi
cd "$root/build"
# The Issue DB tests also run against a PostgreSQL cluster of their own, on a
# private port, stopped again however the tests end.
pgdir="$(mktemp -d -u "${TMPDIR:-/tmp}/tessivar-pg.XXXXXX")"
trap '"$root/scripts/pg-test-cluster.sh" stop "$pgdir"' EXIT
"$root/scripts/pg-test-cluster.sh" start "$pgdir"
# shellcheck disable=SC1091
. "$pgdir/env"
ctest --output-on-failure --parallel "$(nproc)"
