#!/usr/bin/env bash
# Import benchmark.
# Nessus v2: generates reports of about 25, 50 and 100 MB (500, 1000 and 2000
# hosts of 50 items over 400 plugins) in a temporary folder, parses each
# through the window's import and commits every staged finding, beside the
# time xmllint needs to stream the same file.
# Burp: generates an issue export of about 120 MB (issues with base64
# requests and responses, repeated over new hosts) and reads it, beside
# xmllint streaming it.
# Times are wall-clock seconds; "cpu" columns are user+system seconds, which
# stay meaningful on a machine shared with other work. "ratio" columns divide
# by xmllint's cpu on the same file, measured in the same run.
# Usage: bench/import.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_import -j2 >/dev/null
bench="$build/bench/bench_import"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# xmllint --stream on a file: "wall cpu".
xmllint_cpu() {
    /usr/bin/time -o "$work/time" -f '%e %U %S' xmllint --stream --noout "$1" 2>/dev/null
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

header='%-6s %8s %8s %9s %8s %9s %9s %11s %10s %9s %10s %10s %7s %7s\n'
printf "$header" hosts "size MB" "parse s" "parse cpu" "peak MB" "commit s" "xmllint s" \
    "xmllint cpu" "cpu ratio" "read cpu" "read ratio" "Qt XML cpu" titles entries
for hosts in 500 1000 2000; do
    file="$work/scan-$hosts.nessus"
    "$bench" generate "$file" "$hosts" 50 400 2>/dev/null
    size=$(awk "BEGIN { printf \"%.1f\", $(stat -c %s "$file") / 1048576 }")
    cat "$file" >/dev/null # the same warm page cache for every reader
    read -r xwall xcpu < <(xmllint_cpu "$file")
    read -r _ tcpu _ < <("$bench" tokens "$file" 2>/dev/null)
    read -r _ rcpu _ _ < <("$bench" read "$file" 2>/dev/null)
    read -r parse pcpu rss commit titles entries < <("$bench" run "$file" 2>/dev/null)
    ratio=$(awk "BEGIN { printf \"%.2f\", $pcpu / $xcpu }")
    rratio=$(awk "BEGIN { printf \"%.2f\", $rcpu / $xcpu }")
    printf "$header" "$hosts" "$size" "$parse" "$pcpu" "$rss" "$commit" "$xwall" "$xcpu" \
        "$ratio" "$rcpu" "$rratio" "$tcpu" "$titles" "$entries"
done

echo
header='%-7s %8s %8s %9s %8s %9s %11s %10s\n'
printf "$header" issues "size MB" "read s" "read cpu" "peak MB" "xmllint s" "xmllint cpu" "cpu ratio"
issues=5300
file="$work/export.xml"
"$bench" generate-burp "$file" "$issues" 2>/dev/null
size=$(awk "BEGIN { printf \"%.1f\", $(stat -c %s "$file") / 1048576 }")
cat "$file" >/dev/null
read -r xwall xcpu < <(xmllint_cpu "$file")
read -r rwall rcpu count rss < <("$bench" read-burp "$file" 2>/dev/null)
ratio=$(awk "BEGIN { printf \"%.2f\", $rcpu / $xcpu }")
printf "$header" "$count" "$size" "$rwall" "$rcpu" "$rss" "$xwall" "$xcpu" "$ratio"
