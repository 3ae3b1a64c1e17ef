#!/usr/bin/env bash
# install-deps.sh against a fake dpkg-query that reports each package it is asked about in a
# state of the row's choosing: apt-get must run only when a package is not installed.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# It prints as the real one does with -f='${Package} ${db:Status-Abbrev}\n', "bash ii ": the
# wanted state, the state, and an error flag that is a space when all is well. FAKE_STATES lists
# "pkg=state" for the packages not in $FAKE_DEFAULT, and "pkg=" for one dpkg has never heard of.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
shift 2 # -W -f=...
status=0
for p in "$@"; do
  state=$FAKE_DEFAULT
  for s in $FAKE_STATES; do
    [ "${s%%=*}" != "$p" ] || state=${s#*=}
  done
  if [ -z "$state" ]; then
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  else
    printf '%s %-3s\n' "$p" "$state"
  fi
done
exit $status
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
FAKE
cat >"$work/bin/sudo" <<'FAKE'
#!/usr/bin/env bash
"$@"
FAKE
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" FAKE_LOG="$work/log"
failed=0
# name | default state | other states | arguments | the apt-get install line expected, or none
while IFS='|' read -r name default states args expected; do
  : >"$FAKE_LOG"
  want=${expected:+apt-get install -y --no-install-recommends $expected}
  if ! FAKE_DEFAULT="$default" FAKE_STATES="$states" bash "$script" ${args:+"$args"} \
    >"$work/out" 2>&1; then
    echo "FAIL $name: install-deps.sh failed: $(cat "$work/out")"
    failed=1
  elif got=$(grep '^apt-get install' "$FAKE_LOG" || true) && [ "$got" != "$want" ]; then
    echo "FAIL $name: expected '${want:-no install}', got '${got:-no install}'"
    failed=1
  elif [ -z "$want" ] && [ -s "$FAKE_LOG" ]; then
    echo "FAIL $name: apt-get ran: $(cat "$FAKE_LOG")"
    failed=1
  else
    echo "PASS $name"
  fi
done <<'ROWS'
installed|ii|||
held|hi|||
held, one removed|hi|xauth=un||xauth
held, one unknown|hi|xvfb=||xvfb
held, one to be reinstalled|hi|cmake=hiR||cmake
held, one named and missing|hi|clang=un|clang|clang
ROWS
exit $failed
