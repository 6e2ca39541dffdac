#!/usr/bin/env bash
# Issue DB on a PostgreSQL server: 50,000 write-ups in a throwaway cluster on
# a private port, then each search, an Import to Issue DB of 400 findings and
# single adds, timed over loopback. The cluster is stopped however it ends.
# Usage: bench/issuedb.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_issuedb -j2 >/dev/null

pgdir="$(mktemp -d -u "${TMPDIR:-/tmp}/tessivar-pg-bench.XXXXXX")"
trap '"$root/scripts/pg-test-cluster.sh" stop "$pgdir"' EXIT
"$root/scripts/pg-test-cluster.sh" start "$pgdir"
# shellcheck disable=SC1091
. "$pgdir/env"
"$build/bench/bench_issuedb" "$TESSIVAR_TEST_PG"
