#!/usr/bin/env bash
# Runs CTest in the build folder named first, with the arguments after it: two tests at a time,
# each on a virtual X server of its own, with a private runtime folder and temporary files
# inside the build folder. In a sanitized build a finding ends the test that made it, with
# the stack that led there.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
mkdir -p "$build/tmp"
cd "$build"
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb TMPDIR="$build/tmp" \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ctest --output-on-failure -j2 "$@"
