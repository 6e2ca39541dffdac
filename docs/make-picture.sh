#!/usr/bin/env bash
# Renders the first pages of the client PDF of a sample Nessus scan side by
# side into docs/client-report.png (the picture the README shows).
# Usage: docs/make-picture.sh [NESSUS_FILE] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sample="${1:-$root/../shared/samples/nessus/example_v3.nessus}"
build="${2:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIVAR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_export -j2 >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_export" --client-of "$sample" "$work/client.pdf" 2>/dev/null
pdftoppm -r 45 -f 1 -l 8 "$work/client.pdf" "$work/page"

# Two rows of four pages on a grey ground, written as PNG with the standard
# library only.
python3 - "$work" "$root/docs/client-report.png" <<'PY'
import glob, struct, sys, zlib

def read_ppm(path):
    data = open(path, 'rb').read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][-width * height * 3:]

pages = [read_ppm(p) for p in sorted(glob.glob(sys.argv[1] + '/page-*.ppm'))]
gap, columns = 12, 4
rows = (len(pages) + columns - 1) // columns
w, h = pages[0][0], pages[0][1]
width, height = columns * w + (columns + 1) * gap, rows * h + (rows + 1) * gap
canvas = bytearray(b'\x90' * (width * height * 3))
for i, (pw, ph, pixels) in enumerate(pages):
    x0 = gap + (i % columns) * (w + gap)
    y0 = gap + (i // columns) * (h + gap)
    for y in range(min(ph, h)):
        start = ((y0 + y) * width + x0) * 3
        canvas[start:start + min(pw, w) * 3] = pixels[y * pw * 3:(y * pw + min(pw, w)) * 3]
raw = b''.join(b'\x00' + bytes(canvas[y * width * 3:(y + 1) * width * 3]) for y in range(height))

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

with open(sys.argv[2], 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n')
    out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
    out.write(chunk(b'IDAT', zlib.compress(raw, 9)))
    out.write(chunk(b'IEND', b''))
PY
echo "docs/client-report.png written"
