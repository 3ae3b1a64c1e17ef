#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, each on a virtual X server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/ctest.sh" "$build" "$@"
