#!/usr/bin/env bash
# Runs one test on a virtual X server of its own. Tests that run side by side on one display
# get in each other's way: a window that covers another's keeps it from being drawn (the
# toolkit does not paint a window that is fully covered), and a test that moves the pointer
# moves it for every window on the display.
set -uo pipefail
ready=$(mktemp)
# -displayfd: the server takes a free display number itself and writes it once it accepts
# clients, so servers started together never pick the same one.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$ready" 2>/dev/null &
server=$!
test=
# A test stopped from outside (CTest's time-out) takes its server with it, and the other way
# round.
trap '[ -z "$test" ] || kill "$test" 2>/dev/null; kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null; rm -f "$ready"' EXIT
trap 'exit 143' TERM INT
for _ in $(seq 1 400); do
  [ "$(wc -l <"$ready")" -ge 1 ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.025
done
display=$(head -n1 "$ready")
if [ -z "$display" ]; then
  echo "ownx.sh: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$display" "$@" &
test=$!
wait "$test"
status=$?
test=
exit "$status"
