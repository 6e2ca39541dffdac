#!/usr/bin/env bash
# Client report writers benchmark: writes a client report of 400 findings with
# 250 affected hosts each (the size of the export benchmark's Selection) as
# OpenDocument and as Word, each in a process of its own, and prints seconds,
# CPU seconds (user+system, meaningful on a shared machine) and peak memory.
# Usage: bench/clientdocs.sh [build dir] [findings hosts]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_clientdocs -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for format in odt docx; do
    "$build/bench/bench_clientdocs" "$format" "$work/report.$format" "$@"
done
