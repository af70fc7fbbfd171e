#!/usr/bin/env bash
# The SVG copy of a 16x lyric cloud: its size and writing time beside the
# PNG's, and the time Qt's SVG module takes to draw it at a small size.
#   bench/svg.sh [BUILD_DIR] [--shape heart|cloud|music] [--corpus N] [--width W]
# Needs a build configured with -DSONGLOOM_BUILD_BENCH=ON and data/jieba.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
shape=heart
corpus=5000
width=1920
while (($#)); do
    case "$1" in
        --shape) shape=$2; shift ;;
        --corpus) corpus=$2; shift ;;
        --width) width=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done
shared=$(cd "${SONGLOOM_BENCH_DATA:-$root/../shared/bench}" && pwd)
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
build=$(cd "$build" && pwd)
for exe in cloud_bench svg_raster_bench; do
    [ -x "$build/bench/$exe" ] || { echo "no $build/bench/$exe: configure with -DSONGLOOM_BUILD_BENCH=ON" >&2; exit 1; }
done
[ -f "$root/data/jieba/idf.utf8" ] || { echo "no data/jieba: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
ln -s "$root/data/jieba" "$work/data/jieba"
/usr/bin/python3 "$root/bench/corpus_store.py" "$root/data/db.sql" "$shared/corpus-$corpus.json" "$work/data/data.db"

echo "== corpus-$corpus, $shape-1920x1080"
(cd "$work" && "$build/bench/cloud_bench" 1 "$shared/masks/$shape-1920x1080.jpg" "$font" "$work/cloud.png" "$work/cloud.svg") \
    2>&1 | grep -v XDG_RUNTIME_DIR
echo "png $(stat -c %s "$work/cloud.png") bytes, svg $(stat -c %s "$work/cloud.svg") bytes" \
     "($(gzip -c "$work/cloud.svg" | wc -c) gzipped)"
"$build/bench/svg_raster_bench" "$work/cloud.svg" "$width" 2>&1 | grep -v XDG_RUNTIME_DIR
