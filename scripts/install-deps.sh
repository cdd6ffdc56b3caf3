#!/bin/sh
# Installs, without prompts, the Debian 12 packages the build, tests and
# benchmarks need; does nothing when they are all present.
set -eu

PACKAGES="build-essential cmake pkg-config git \
libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev liblog4cplus-dev \
libtinyxml2-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev \
libical-dev python3 python3-dateutil tzdata"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
