#!/usr/bin/env bash
# Builds the export benchmark and prints the seconds each report writer takes
# on a large Selection (2,000 hosts x 50 findings over 400 plugins).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench-export"
cmake -S "$root/bench/export" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel 2 --target export_bench >/dev/null
"$build/export_bench"
