#!/usr/bin/env bash
# Compiles the tree with clang++ as well, into build-clang/ (or $TOLVANE_CLANG_BUILD), with
# warnings as errors: GCC accepts some C++20 without a word (captured structured bindings) that
# clang refuses. Builds the targets named as arguments and what they link, or every target when
# none is named. A Debug build, so that Qt's assertions hold, with the undefined-behaviour
# sanitizer stopping the program at its first finding (among them a member call on an object
# whose destructor has begun); clang-test.sh runs the tests in it. Unoptimised and without
# debug information, to build quickly: a finding still names its source line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_CLANG_BUILD:-$root/build-clang}
sanitize="-fsanitize=undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
settings=("CMAKE_CXX_FLAGS=-Werror $sanitize" "CMAKE_CXX_FLAGS_DEBUG=-O0")
"$root/scripts/install-deps.sh" clang
configured=true
[ -f "$build/build.ninja" ] || configured=false
for setting in "${settings[@]}"; do
  grep -qxF "${setting%%=*}:STRING=${setting#*=}" "$build/CMakeCache.txt" 2>/dev/null ||
    configured=false
done
if ! $configured; then
  # Whatever else is there (a configure that stopped, another generator, other flags, as the
  # unsanitized tree of an earlier version of this script) is configured afresh.
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    "${settings[@]/#/-D}" >/dev/null
fi
TOLVANE_BUILD=$build "$root/scripts/build.sh" "$@"
