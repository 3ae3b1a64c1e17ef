#!/usr/bin/env bash
# Builds the clang tree of clang-build.sh (Debug, undefined-behaviour sanitizer) and runs every
# test in it as test.sh does: a finding of the sanitizer or a failed assertion of Qt's fails
# the test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_CLANG_BUILD:-$root/build-clang}
"$root/scripts/clang-build.sh"
"$root/scripts/ctest.sh" "$build" "$@"
