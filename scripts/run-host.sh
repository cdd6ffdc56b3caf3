#!/bin/sh
# Installs what is missing, builds lumera-host and the service library, and
# runs lumera-host: it syncs the sample calendar from its folder cloud, shows
# this month and today as the service answers the UI, and shows the reminder
# it put a few seconds ahead, which you can answer from the keyboard.
# Arguments are passed to lumera-host (see --help); without any it runs with
# --remind-in 10 --watch 30. The build's own output goes to build/build.log.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 4)
mkdir -p "$build"
echo "building lumera-host (log: $build/build.log) ..."
if ! { cmake -S "$here" -B "$build" && cmake --build "$build" -j "$jobs" --target lumera-host; } >"$build/build.log" 2>&1; then
    tail -n 30 "$build/build.log" >&2
    echo "run-host.sh: the build failed; the whole log is $build/build.log" >&2
    exit 1
fi
if [ $# -eq 0 ]; then
    set -- --remind-in 10 --watch 30
fi
exec "$build/bin/lumera-host" "$@"
