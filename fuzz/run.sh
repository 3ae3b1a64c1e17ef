#!/bin/sh
# Builds the fuzzers with clang in a build folder of their own, seeds the corpora from the
# fixture writers and the real game files, and runs each fuzzer for SECONDS (default 180).
#   fuzz/run.sh [fuzzer ...]     e.g. fuzz/run.sh fuzz_dff fuzz_txd
# Corpora and findings go to $FUZZ_WORK (default /tmp/tolvane-fuzz); nothing is written into the
# source tree.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$src/../build-fuzz}
work=${FUZZ_WORK:-/tmp/tolvane-fuzz}
seconds=${SECONDS_PER_FUZZER:-180}
real=${TOLVANE_REALDATA:-$src/../shared/realdata}
fuzzers=${*:-"fuzz_dff fuzz_dfflists fuzz_txd fuzz_iplstream fuzz_ipltext fuzz_idetext fuzz_iplresave fuzz_ideresave fuzz_img"}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_seeds $fuzzers

mkdir -p "$work/seeds"
"$build/fuzz/fuzz_seeds" "$work/seeds"
# Real files, copied into the seed folders only (small ones: big seeds slow every run down).
if [ -d "$real/sa/models" ]; then
    find "$real/sa/models" -iname '*.dff' -size -40k -exec cp {} "$work/seeds/dff/" \;
    find "$real/sa/models" -iname '*.dff' -size -40k -exec cp {} "$work/seeds/dfflists/" \;
    find "$real/sa/models" -iname '*.txd' -size -70k -exec cp {} "$work/seeds/txd/" \;
    # The text fuzzers read the game from the first byte: 2 is San Andreas.
    for f in $(find "$real/sa/data/maps" -iname '*.ipl' -size -8k | head -20); do
        { printf '\002'; cat "$f"; } >"$work/seeds/ipltext/$(basename "$f")"
    done
    for f in $(find "$real/sa/data/maps" -iname '*.ide' -size -8k | head -20); do
        { printf '\002'; cat "$f"; } >"$work/seeds/idetext/$(basename "$f")"
    done
fi
# The resave fuzzers: the game, two edits and four bytes for their values, then the file.
for game in sa vc; do
    [ -d "$real/$game/data/maps" ] || continue
    g='\002'; [ $game = vc ] && g='\001'
    for kind in ipl ide; do
        for f in $(find "$real/$game/data/maps" -iname "*.$kind" -size -8k | head -20); do
            { printf "$g\\000\\006\\001\\002\\003\\004"; cat "$f"; } \
                >"$work/seeds/${kind}resave/$game-$(basename "$f")"
        done
    done
done

# The GL fuzzers need a display for their offscreen context: Xvfb when there is none.
x=
if [ -z "$DISPLAY" ]; then x="xvfb-run -a -s '-screen 0 640x480x24 -nolisten tcp'"; fi
[ -n "$XDG_RUNTIME_DIR" ] || { XDG_RUNTIME_DIR=$(mktemp -d); chmod 700 "$XDG_RUNTIME_DIR"; }
export XDG_RUNTIME_DIR

for f in $fuzzers; do
    name=${f#fuzz_}
    mkdir -p "$work/corpus/$name" "$work/findings/$name"
    echo "== $f for $seconds s"
    # Crashes, leaks, timeouts and out-of-memory inputs land in findings/; the run goes on.
    eval QT_QPA_PLATFORM=offscreen $x "$build/fuzz/$f" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -close_fd_mask=2 \
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -print_final_stats=1 -artifact_prefix="$work/findings/$name/" \
        "$work/corpus/$name" "$work/seeds/$name" 2>&1 | tail -n 3 || true
    ls "$work/findings/$name"
done
echo "Replay a finding without -close_fd_mask to see its report: $build/fuzz/<fuzzer> <file>"
