#!/usr/bin/env bash
# Installs what is missing, builds and starts the editor. Without a settings.cfg in the current
# directory a demo installation is generated first and remembered there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD:-$root/build}
"$root/scripts/install-deps.sh"
# Only what is run here: the tests and benchmarks are test.sh's to build.
"$root/scripts/build.sh" tolvane makedemo
if [ ! -f settings.cfg ]; then
  "$build/tools/makedemo" "$PWD/demo-game"
fi
exec "$build/shell/tolvane" "$@"
