#!/usr/bin/env bash
# build.sh on build folders configured in other ways: each must build on the first run and be
# left configured for Ninja with its settings and none of the other generator's build files, so
# that the second run builds nothing, prints nothing and does not configure again. One small
# target keeps it cheap.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The configures build.sh runs are counted; the build step reruns CMake by its full path. While
# $work/cut exists, the next configure is stopped as Ctrl+C would stop it (SIGINT to its process
# group) once it has written the cache, before the build files.
mkdir "$work/bin"
cat >"$work/bin/cmake" <<FAKE
#!/usr/bin/env bash
[ "\$1" = --build ] || echo "cmake \$*" >>"$work/configures"
if [ "\$1" != --build ] && [ -f "$work/cut" ]; then
  rm "$work/cut"
  set -m
  "$(command -v cmake)" "\$@" >"$work/cutlog" 2>&1 &
  while [ ! -f "$work/build/CMakeCache.txt" ] && kill -0 \$! 2>/dev/null; do sleep 0.01; done
  kill -INT -- -\$! 2>/dev/null
  wait \$!
  exit 130
fi
exec "$(command -v cmake)" "\$@"
FAKE
chmod +x "$work/bin/cmake"
build_sh() {
  : >"$work/configures"
  PATH="$work/bin:$PATH" TOLVANE_BUILD=$build "$root/scripts/build.sh" tolvane_images \
    >"$work/out" 2>&1
}
# check <settings the cache must hold afterwards...>
check() {
  build_sh || {
    echo "first run failed: $(cat "$work/out")"
    return 1
  }
  build_sh || {
    echo "second run failed: $(cat "$work/out")"
    return 1
  }
  [ ! -s "$work/out" ] || {
    echo "second run printed: $(cat "$work/out")"
    return 1
  }
  [ ! -s "$work/configures" ] || {
    echo "second run configured again: $(cat "$work/configures")"
    return 1
  }
  left=$(cd "$build" && { ls -d Makefile build-*.ninja 2>/dev/null || true; })
  [ -z "$left" ] || {
    echo "the other generator's files are left: ${left//$'\n'/ }"
    return 1
  }
  for setting in CMAKE_GENERATOR=Ninja "$@"; do
    grep -qx "${setting%%=*}:[A-Z]*=${setting#*=}" "$build/CMakeCache.txt" || {
      echo "the cache does not hold $setting"
      return 1
    }
  done
}
failed=0
# name | generator configured by hand (without the tests, to be quick) | its build type |
# a file then removed, or "cut" for a first run of build.sh stopped in its configure |
# what the cache must hold afterwards
while IFS='|' read -r name generator type removed expected; do
  build=$work/build
  if ! cmake -S "$root" -B "$build" -G "$generator" -DBUILD_TESTING=OFF \
    ${type:+"-DCMAKE_BUILD_TYPE=$type"} >"$work/out" 2>&1; then
    echo "FAIL $name: the folder could not be configured: $(cat "$work/out")"
    failed=1
    continue
  fi
  if [ "$removed" = cut ]; then
    : >"$work/cut"
    if build_sh || grep -q "Generating done" "$work/cutlog"; then
      echo "FAIL $name: the configure was not cut short: $(cat "$work/out")"
      rm -f "$work/cut"
      failed=1
      rm -rf "$build"
      continue
    fi
  elif [ -n "$removed" ]; then
    rm "$build/$removed"
  fi
  # shellcheck disable=SC2086 # the settings are words
  if result=$(check $expected); then
    echo "PASS $name"
  else
    echo "FAIL $name: $result"
    failed=1
  fi
  rm -rf "$build"
done <<'ROWS'
multi-config|Ninja Multi-Config|||BUILD_TESTING=OFF CMAKE_BUILD_TYPE=RelWithDebInfo
makefiles|Unix Makefiles|Debug||BUILD_TESTING=OFF CMAKE_BUILD_TYPE=Debug
makefiles without a type|Unix Makefiles|||BUILD_TESTING=OFF CMAKE_BUILD_TYPE=RelWithDebInfo
multi-config cut short|Ninja Multi-Config||cut|BUILD_TESTING=OFF CMAKE_BUILD_TYPE=RelWithDebInfo
not generated|Ninja|Debug|build.ninja|BUILD_TESTING=OFF CMAKE_BUILD_TYPE=Debug
cache removed|Ninja|Debug|CMakeCache.txt|CMAKE_BUILD_TYPE=RelWithDebInfo
ROWS
exit $failed
