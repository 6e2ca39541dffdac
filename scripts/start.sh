#!/usr/bin/env bash
# Installs what is missing, builds Tessivar, prepares its working directory and
# starts it there. The working directory holds issues.db, scope.txt, session.id
# and the other files of a session; TESSIVAR_WORKDIR chooses another one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

workdir="${TESSIVAR_WORKDIR:-$HOME/tessivar}"
mkdir -p "$workdir"
# The HTML report starts with rhtml.hd from the working directory: give it the
# shipped head unless the user already keeps one of their own there.
if [ ! -e "$workdir/rhtml.hd" ]; then
    cp "$root/resources/rhtml.hd" "$workdir/rhtml.hd"
fi

# The reference Library: built once from the CWE catalogue and put into a
# working directory that has none. Tessivar runs without it all the same.
if ! "$root/scripts/make-library.sh"; then
    echo "library.db could not be built: the Library stays empty" >&2
fi
if [ ! -e "$workdir/library.db" ] && [ -f "$root/build/library.db" ]; then
    cp "$root/build/library.db" "$workdir/library.db"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: run it under a virtual display with: xvfb-run -a $root/scripts/start.sh" >&2
    exit 1
fi

cd "$workdir"
exec "$root/build/tessivar"
