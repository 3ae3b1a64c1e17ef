#!/usr/bin/env bash
# Compiles the tree with clang++ as well, into build-clang/ (or $TOLVANE_CLANG_BUILD), with
# warnings as errors: GCC accepts some C++20 without a word (captured structured bindings) that
# clang refuses. Builds the targets named as arguments and what they link, or every target when
# none is named. Unoptimised and without debug information: it only has to compile and link.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_CLANG_BUILD:-$root/build-clang}
"$root/scripts/install-deps.sh" clang
if [ ! -f "$build/build.ninja" ]; then
  # Whatever else is there (a configure that stopped, another generator) is configured afresh.
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS=-Werror >/dev/null
fi
TOLVANE_BUILD=$build "$root/scripts/build.sh" "$@"
