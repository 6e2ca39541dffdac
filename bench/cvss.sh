#!/usr/bin/env bash
# CVSS scoring benchmark: a million vectors of versions 2.0, 3.0, 3.1 and 4.0
# in turn (a third with temporal/threat and environmental metrics), parsed and
# scored, then scored again from the parsed form. "cpu" columns are user+system
# time, which stays meaningful on a machine shared with other work.
# Usage: bench/cvss.sh [build dir] [vectors]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_cvss -j2 >/dev/null
"$build/bench/bench_cvss" "${2:-1000000}"
