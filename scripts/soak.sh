#!/bin/sh
# The long form of the host's soak: 30 minutes of simulated time (or the
# minutes given) with hundreds of events, a sync every 40 s with edits in
# the folder cloud, a UI query every second and an answer to every
# notification. CI runs the same test for 3 minutes.
# Usage: scripts/soak.sh [minutes] [build-dir]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
build=${2:-"$here/build"}
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j4 --target host_soak_test
LUMERA_SOAK_MINUTES="$minutes" ctest --test-dir "$build" -R HostSoakTest --output-on-failure --timeout 3600
