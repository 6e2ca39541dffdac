#!/usr/bin/env bash
# Retest benchmark.
# Generates the 100 MB Nessus v2 report of bench/import.sh (2000 hosts of 50
# items over 400 plugins) and a later scan of the same hosts without every
# tenth item; commits the first into a working folder and times
# `tessivar import --retest` of the later scan there, beside a plain
# `tessivar import --commit` of the later scan into an empty folder.
# Seconds are wall-clock, the fastest of RUNS runs (default 3), the two
# taking turns; "ratio" is retest / plain import (target: at most 2).
# Usage: bench/retest.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
if [ -z "${1:-}" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
else
    cmake -S "$root" -B "$build" -DTESSIVAR_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target bench_import tessivar -j2 >/dev/null
bench="$build/bench/bench_import"
tessivar="$build/tessivar"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
runs="${RUNS:-3}"

"$bench" generate "$work/first.nessus" 2000 50 400 2>/dev/null
"$bench" generate "$work/later.nessus" 2000 50 400 10 2>/dev/null

# Seconds a command takes, its output into file $1.
seconds() {
    local out="$1"
    shift
    /usr/bin/time -o "$work/time" -f '%e' "$@" >"$out" 2>"$work/err" || {
        cat "$work/err" >&2
        exit 1
    }
    cat "$work/time"
}

best_retest=""
best_plain=""
for run in $(seq "$runs"); do
    rm -rf "$work/retest" "$work/plain"
    mkdir -p "$work/retest" "$work/plain"
    "$tessivar" import --commit --workdir "$work/retest" "$work/first.nessus" >/dev/null 2>&1
    t="$(seconds "$work/retest.out" "$tessivar" import --retest --workdir "$work/retest" "$work/later.nessus")"
    [ -z "$best_retest" ] || awk -v a="$t" -v b="$best_retest" 'BEGIN { exit !(a < b) }' && best_retest="$t"
    t="$(seconds /dev/null "$tessivar" import --commit --workdir "$work/plain" "$work/later.nessus")"
    [ -z "$best_plain" ] || awk -v a="$t" -v b="$best_plain" 'BEGIN { exit !(a < b) }' && best_plain="$t"
done
tail -2 "$work/retest.out"

printf '%-9s %9s %9s %7s\n' "size MB" "retest s" "import s" ratio
awk -v size="$(stat -c %s "$work/later.nessus")" -v r="$best_retest" -v p="$best_plain" \
    'BEGIN { printf "%-9.1f %9.2f %9.2f %7.2f\n", size / 1048576, r, p, r / p }'
