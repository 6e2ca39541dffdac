#!/usr/bin/env bash
# Import benchmark.
# Nessus v2: generates reports of about 25, 50 and 100 MB (500, 1000 and 2000
# hosts of 50 items over 400 plugins) in a temporary folder, parses each
# through the window's import and commits every staged finding, beside the
# time xmllint needs to stream the same file.
# Burp: generates an issue export of about 120 MB (issues with base64
# requests and responses, repeated over new hosts) and reads it, beside
# xmllint streaming it.
# NeXpose, Greenbone/OpenVAS, Nikto, Qualys and Acunetix XML and Nuclei JSON
# Lines: generates a file of about 100 MB of each and reads it with its reader
# alone ("read") and through the staging table as an import does ("stage"),
# beside xmllint streaming it (XML) or jq reading it (JSON).
# Times are wall-clock seconds; "cpu" columns are user+system seconds, which
# stay meaningful on a machine shared with other work. "ratio" columns divide
# by xmllint's (or jq's) cpu on the same file, measured in the same run. Every figure is
# the fastest of RUNS runs (default 5), the readers taking turns, so that a
# busy neighbour slows one run rather than one side of a ratio.
# Usage: bench/import.sh [build dir]; SECTIONS="nessus burp scanners" (the
# default) chooses which parts run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_import bench_scanners -j2 >/dev/null
bench="$build/bench/bench_import"
bench_scanners="$build/bench/bench_scanners"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

runs="${RUNS:-5}"
sections=" ${SECTIONS:-nessus burp scanners} "

# xmllint --stream on a file: "wall cpu".
xmllint_cpu() {
    /usr/bin/time -o "$work/time" -f '%e %U %S' xmllint --stream --noout "$1" 2>/dev/null
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

# Keeps, field by field, the smaller of the line in file $1 and the line $2;
# fields listed in $3 (1-based, comma-separated), which are counts rather than
# times, are taken from $2 as they are.
keep_min() {
    if [ ! -s "$1" ]; then
        echo "$2" >"$1"
        return
    fi
    awk -v new="$2" -v copy=",${3:-}," '{
        n = split(new, b, " ");
        out = "";
        for (i = 1; i <= n; i++) {
            v = $i;
            if (index(copy, "," i ",") || $i !~ /^[0-9.]+$/ || (b[i] ~ /^[0-9.]+$/ && b[i] + 0 < $i + 0))
                v = b[i];
            out = out (i > 1 ? " " : "") v;
        }
        print out;
    }' "$1" >"$1.new" && mv "$1.new" "$1"
}

if [[ "$sections" == *" nessus "* ]]; then
header='%-6s %8s %8s %9s %8s %9s %9s %11s %10s %9s %10s %10s %7s %7s\n'
printf "$header" hosts "size MB" "parse s" "parse cpu" "peak MB" "commit s" "xmllint s" \
    "xmllint cpu" "cpu ratio" "read cpu" "read ratio" "Qt XML cpu" titles entries
for hosts in 500 1000 2000; do
    file="$work/scan-$hosts.nessus"
    "$bench" generate "$file" "$hosts" 50 400 2>/dev/null
    size=$(awk "BEGIN { printf \"%.1f\", $(stat -c %s "$file") / 1048576 }")
    cat "$file" >/dev/null # the same warm page cache for every reader
    rm -f "$work"/best.*
    for ((run = 0; run < runs; run++)); do
        keep_min "$work/best.x" "$(xmllint_cpu "$file")"
        keep_min "$work/best.t" "$("$bench" tokens "$file" 2>/dev/null)" 3
        keep_min "$work/best.r" "$("$bench" read "$file" 2>/dev/null)" 3
        keep_min "$work/best.p" "$("$bench" run "$file" 2>/dev/null)" 5,6
    done
    read -r xwall xcpu <"$work/best.x"
    read -r _ tcpu _ <"$work/best.t"
    read -r _ rcpu _ _ <"$work/best.r"
    read -r parse pcpu rss commit titles entries <"$work/best.p"
    ratio=$(awk "BEGIN { printf \"%.2f\", $pcpu / $xcpu }")
    rratio=$(awk "BEGIN { printf \"%.2f\", $rcpu / $xcpu }")
    printf "$header" "$hosts" "$size" "$parse" "$pcpu" "$rss" "$commit" "$xwall" "$xcpu" \
        "$ratio" "$rcpu" "$rratio" "$tcpu" "$titles" "$entries"
done
echo
fi

if [[ "$sections" == *" burp "* ]]; then
header='%-7s %8s %8s %9s %8s %9s %11s %10s\n'
printf "$header" issues "size MB" "read s" "read cpu" "peak MB" "xmllint s" "xmllint cpu" "cpu ratio"
issues=5300
file="$work/export.xml"
"$bench" generate-burp "$file" "$issues" 2>/dev/null
size=$(awk "BEGIN { printf \"%.1f\", $(stat -c %s "$file") / 1048576 }")
cat "$file" >/dev/null
rm -f "$work"/best.*
for ((run = 0; run < runs; run++)); do
    keep_min "$work/best.x" "$(xmllint_cpu "$file")"
    keep_min "$work/best.b" "$("$bench" read-burp "$file" 2>/dev/null)" 3
done
read -r xwall xcpu <"$work/best.x"
read -r rwall rcpu count rss <"$work/best.b"
ratio=$(awk "BEGIN { printf \"%.2f\", $rcpu / $xcpu }")
printf "$header" "$count" "$size" "$rwall" "$rcpu" "$rss" "$xwall" "$xcpu" "$ratio"
echo
fi

if [[ "$sections" == *" scanners "* ]]; then
# jq reading a JSON file: "wall cpu".
jq_cpu() {
    /usr/bin/time -o "$work/time" -f '%e %U %S' jq -c . "$1" >/dev/null 2>&1
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}
header='%-9s %8s %8s %9s %8s %8s %9s %8s %9s %7s %9s %9s %7s %7s\n'
printf "$header" format "size MB" "read s" "read cpu" "peak MB" "stage s" "stage cpu" "peak MB" \
    "base cpu" base "cpu ratio" "stg ratio" titles entries
for format in nexpose openvas nikto qualys acunetix nuclei; do
    case $format in
    nuclei) file="$work/scan-$format.jsonl"; base=jq ;;
    *) file="$work/scan-$format.xml"; base=xmllint ;;
    esac
    "$bench_scanners" generate "$format" "$file" 100 2>/dev/null
    size=$(awk "BEGIN { printf \"%.1f\", $(stat -c %s "$file") / 1048576 }")
    cat "$file" >/dev/null
    rm -f "$work"/best.*
    for ((run = 0; run < runs; run++)); do
        if [ "$base" = jq ]; then
            keep_min "$work/best.x" "$(jq_cpu "$file")"
        else
            keep_min "$work/best.x" "$(xmllint_cpu "$file")"
        fi
        keep_min "$work/best.r" "$("$bench_scanners" read "$format" "$file" 2>/dev/null)" 3,4
        keep_min "$work/best.s" "$("$bench_scanners" stage "$format" "$file" 2>/dev/null)" 3,4
    done
    read -r _ xcpu <"$work/best.x"
    read -r rwall rcpu _ _ rrss <"$work/best.r"
    read -r swall scpu titles entries srss <"$work/best.s"
    ratio=$(awk "BEGIN { printf \"%.2f\", $rcpu / $xcpu }")
    sratio=$(awk "BEGIN { printf \"%.2f\", $scpu / $xcpu }")
    printf "$header" "$format" "$size" "$rwall" "$rcpu" "$rrss" "$swall" "$scpu" "$srss" "$xcpu" \
        "$base" "$ratio" "$sratio" "$titles" "$entries"
    rm -f "$file"
done
fi
