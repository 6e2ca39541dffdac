#!/usr/bin/env bash
# Export benchmark: generates the Nessus v2 report of the import benchmark's
# largest size (about 100 MB: 2000 hosts of 50 items over 400 plugins),
# imports it into the Selection through the window, and prints the seconds
# every report writer takes on that Selection (the fastest of BENCH_RUNS runs,
# default 3). "cpu s" is user+system time,
# which stays meaningful on a machine shared with other work. The client
# reports (PDF, OpenDocument, Word) each run in a process of their own and
# also print their peak memory. Then the spreadsheets of the findings (ODS,
# XLSX, CSV), each in a process of its own beside the HTML report written the
# same way, with their peak memory and their time as a multiple of the HTML
# report's (BENCH_SHEETS_ONLY=1: only these).
# Usage: bench/export.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_import bench_export -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/scan-2000.nessus"
"$build/bench/bench_import" generate "$file" 2000 50 400 2>/dev/null
printf 'Nessus report: %.1f MB\n' "$(awk "BEGIN { print $(stat -c %s "$file") / 1048576 }")"
"$build/bench/bench_export" "$file" 2>/dev/null
