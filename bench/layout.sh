#!/usr/bin/env bash
# The word-cloud layout alone on corpus-5000's lyric keywords, for every
# shared mask, on all cores and pinned to two: CloudRenderer::generate as the
# program runs it (the renderer draws the placed words meanwhile), then
# cloud::layOut on 1 to 4 threads. Fails when two thread counts place the
# words differently.
#   bench/layout.sh [BUILD_DIR] [--reps N]
# Needs the bench set-up (scripts/setup.sh bench) and a build configured with
# -DSONGLOOM_BUILD_BENCH=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
reps=5
while (($#)); do
    case "$1" in
        --reps) reps=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done
shared=$(cd "${SONGLOOM_BENCH_DATA:-$root/../shared/bench}" && pwd)
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
exe=$(cd "$build" 2>/dev/null && pwd)/bench/layout_bench
[ -x "$exe" ] || { echo "no $exe: configure with -DSONGLOOM_BUILD_BENCH=ON and build layout_bench" >&2; exit 1; }
[ -f "$root/data/jieba/idf.utf8" ] || { echo "no data/jieba: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
ln -s "$root/data/jieba" "$work/data/jieba"
/usr/bin/python3 "$root/bench/corpus_store.py" "$root/data/db.sql" "$shared/corpus-5000.json" "$work/data/data.db"

echo "seconds; generate includes the renderer's construction apart and its first run (glyphs loaded)"
for mask in "$shared"/masks/*.jpg; do
    for cores in all 0,1; do
        pin=(); [ "$cores" = all ] || pin=(taskset -c "$cores")
        echo "== $(basename "$mask" .jpg) cores=$cores"
        (cd "$work" && "${pin[@]}" "$exe" 1 "$mask" "$font" "$reps" 1 2 3 4 2>/dev/null) | tee "$work/out"
        digests=$(awk '{ print $NF }' "$work/out" | sort -u | wc -l)
        [ "$digests" = 1 ] || { echo "placements differ between runs" >&2; exit 1; }
    done
done
