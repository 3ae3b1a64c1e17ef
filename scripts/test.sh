#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, each on a virtual X server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
runtime=$(mktemp -d)
chmod 700 "$runtime"
mkdir -p "$build/tmp"
cd "$build"
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb TMPDIR="$build/tmp" \
  ctest --output-on-failure -j2 "$@"
