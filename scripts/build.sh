#!/usr/bin/env bash
# Configures and builds into build/ (or $TOLVANE_BUILD): the targets named as arguments and what
# they link, or every target when none is named. The build's output is shown only when
# something is rebuilt or the build fails: on a tree that is up to date it prints nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD:-$root/build}
# Ninja: a build with nothing to do checks the automatic moc steps through their depfiles in
# a tenth of a second, where the Makefiles run every one of them again (seconds of processor
# time on every relaunch). Without ninja the Makefiles still do.
generator=Ninja
ninja --version >/dev/null 2>&1 || generator="Unix Makefiles"
cache=$build/CMakeCache.txt
settings=()
if [ -f "$cache" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$cache"; then
  if [ "$generator" = Ninja ]; then
    # A tree configured for Makefiles by an earlier version of this script is configured again
    # for Ninja, with the settings it was given; its first build compiles everything once.
    for key in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_COMPILER_LAUNCHER CMAKE_CXX_FLAGS \
      TOLVANE_REALDATA TOLVANE_FUZZ BUILD_TESTING; do
      line=$(grep -m1 "^$key:" "$cache" || true)
      [ -z "$line" ] || settings+=("-D$key=${line#*=}")
    done
    # The old top Makefile goes too, so that a configure that fails is tried again next time.
    rm -rf "$cache" "$build/CMakeFiles" "$build/Makefile"
  elif [ ! -f "$build/build.ninja" ]; then
    rm -rf "$cache" "$build/CMakeFiles" # a configure that stopped half-way
  fi
fi
# A configured tree is not configured again: the build step itself reruns CMake when a
# CMakeLists.txt changed, and the configure alone costs about a second on every relaunch.
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${settings[@]+"${settings[@]}"} >/dev/null
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
held=$(mktemp)
trap 'rm -f "$held"' EXIT
# Lines that every build prints, work or not, are held back until a line shows real work
# (a compile, a link, a warning, an error); from then on everything is shown as it comes.
set +e
cmake --build "$build" -j"$(nproc)" "${targets[@]}" 2>&1 | {
  shown=false
  while IFS= read -r line; do
    if $shown; then
      printf '%s\n' "$line"
      continue
    fi
    case $line in
      *"Built target "* | *"Automatic MOC for target "* | *"Automatic RCC for "* | \
        *"Consolidate compiler generated dependencies"* | *"ninja: no work to do"*)
        printf '%s\n' "$line" >>"$held"
        ;;
      *)
        cat "$held"
        : >"$held"
        printf '%s\n' "$line"
        shown=true
        ;;
    esac
  done
}
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$held"
  echo "build failed (exit $status)" >&2
  exit "$status"
fi
