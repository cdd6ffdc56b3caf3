#!/bin/sh
# Installs what is missing, builds lumera-demo and runs it: the first run
# imports the sample calendar into the application-data folder, later runs
# reuse it. Arguments are passed to lumera-demo (--month YYYY-MM, --sample FILE).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target lumera-demo
exec "$build/bin/lumera-demo" "$@"
