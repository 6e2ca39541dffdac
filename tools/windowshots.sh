#!/usr/bin/env bash
# Pictures of the window for docs/: the Viewer, Editor, Import and Notes pages
# at 1280 x 720, the same at scale factor 2 (2560 x 1440 pixels), and the
# Viewer and Editor with a dark palette, each drawn by a real window under
# Xvfb. BUILD_DIR names the build tree (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target windowshots
shots=$build/tests/windowshots
out=$root/docs

run() {
    xvfb-run -a -s "-screen 0 2600x1500x24 -dpi 96" env QT_QPA_PLATFORM=xcb "$@"
}
run "$shots" "$out" 1280x720 1280x720
run QT_SCALE_FACTOR=2 "$shots" "$out" 1280x720 2560x1440
run "$shots" "$out" 1280x720 dark-1280x720 --dark viewer editor
