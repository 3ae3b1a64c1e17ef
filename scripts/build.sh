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
buildfile=build.ninja
if ! ninja --version >/dev/null 2>&1; then
  generator="Unix Makefiles"
  buildfile=Makefile
fi
cache=$build/CMakeCache.txt
# The generator the tree was configured for; none when the configure stopped before the cache.
configured=$(grep -m1 "^CMAKE_GENERATOR:INTERNAL=" "$cache" 2>/dev/null || true)
configured=${configured#*=}
settings=()
if [ "$configured" != "$generator" ]; then
  # A tree configured for another generator (Makefiles by an earlier version of this script,
  # Ninja Multi-Config by hand) is configured afresh for this one, with the settings it was
  # given; its first build compiles everything once.
  settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if [ -f "$cache" ]; then
    for key in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_COMPILER_LAUNCHER CMAKE_CXX_FLAGS \
      TOLVANE_REALDATA TOLVANE_FUZZ BUILD_TESTING; do
      line=$(grep -m1 "^$key:" "$cache" || true)
      [ -n "$line" ] || continue
      # A tree configured without a build type holds an empty one: the default above stands.
      [ "$key" != CMAKE_BUILD_TYPE ] || [ -n "${line#*=}" ] || continue
      settings+=("-D$key=${line#*=}")
    done
  fi
  # The other generator's build files go too: left beside a configure that fails, they would
  # pass for a configured tree next time.
  rm -rf "$cache" "$build/CMakeFiles" "$build/Makefile" "$build/build.ninja" \
    "$build"/build-*.ninja
fi
# A configured tree is not configured again: the build step itself reruns CMake when a
# CMakeLists.txt changed, and the configure alone costs about a second on every relaunch. One
# whose configure stopped before the build file is configured again on its cache as it is.
if [ "$configured" != "$generator" ] || [ ! -f "$build/$buildfile" ]; then
  cmake -S "$root" -B "$build" -G "$generator" ${settings[@]+"${settings[@]}"} >/dev/null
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
