#!/usr/bin/env bash
# Times the word-cloud renderer alone on the shared benchmark masks, beside the
# Python reference pipeline when --reference is given.
#   bench/render.sh [BUILD_DIR] [--reference] [--corpus N]
# Needs the bench set-up (scripts/setup.sh bench) and a build with
# -DSONGLOOM_BUILD_BENCH=ON. Keywords come from the corpus by the reference's
# own extractor, so both renderers draw the same words.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
reference=0
corpus=500
while (($#)); do
    case "$1" in
        --reference) reference=1 ;;
        --corpus) corpus=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done
bench=${SONGLOOM_BENCH_DATA:-$root/../shared/bench}
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$root/bench/reference_keywords.py" "$bench/corpus-$corpus.json" "$work/keywords.tsv"

for mask in "$bench"/masks/*.jpg; do
    name=$(basename "$mask" .jpg)
    echo "== $name (corpus-$corpus)"
    /usr/bin/time -f "   wall %e s, peak %M KB" \
        "$build/bench/cloud_render_bench" "$work/keywords.tsv" "$mask" "$font" "$work/$name.png" 2>&1 \
        | grep -v XDG_RUNTIME_DIR
    if ((reference)); then
        /usr/bin/python3 "$bench/reference_cloud.py" "$bench/corpus-$corpus.json" "$mask" "$font" \
            "$work/$name-reference.png" --jieba-tmp "$work" | grep -E "^stage layout|^total"
    fi
done
