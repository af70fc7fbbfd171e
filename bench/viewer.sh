#!/usr/bin/env bash
# The picture viewer on a 30720x17280 cloud (a 1920x1080 mask drawn 16x by our
# renderer), opened by a double click on the window's cloud preview: open
# time, time to a sharp 1:1 frame at three places, pans at 1:1, a 4096-pixel
# copy and the whole program's peak memory, on all cores and on two; beside it
# the time the preview's own scaled decode takes.
#   bench/viewer.sh [BUILD_DIR]
# Needs a build with -DSONGLOOM_BUILD_BENCH=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=${SONGLOOM_BENCH_DATA:-$root/../shared/bench}
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The words only shape the picture: the corpus's most frequent two-character runs.
/usr/bin/python3 - "$bench/corpus-500.json" "$work/keywords.tsv" <<'PY'
import collections, json, re, sys
with open(sys.argv[1], encoding="utf-8") as fh:
    text = "".join(row["lyric"] for row in json.load(fh))
counts = collections.Counter()
for run in re.findall(r"[\u4e00-\u9fff]+", text):
    counts.update(run[i:i + 2] for i in range(len(run) - 1))
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for word, n in counts.most_common(1000):
        out.write(f"{word}\t{n}\n")
PY
# The window's working folder, with user 1's lyric cloud.
bash "$root/scripts/workdir.sh" "$work" icons shapes font
picture=$work/data/wordcloud/1_lyricCloud.png
"$build/bench/cloud_render_bench" "$work/keywords.tsv" "$bench/masks/heart-1920x1080.jpg" "$font" \
    "$picture" 16 2>&1 | grep -v XDG_RUNTIME_DIR
echo "picture: $(stat -c %s "$picture") bytes"
# The tile cache goes to the temporary folder: keep it in the work folder.
export TMPDIR=$work
cd "$work"
for cores in all 2; do
    if [ "$cores" = all ]; then pin=(); else pin=(taskset -c 0,1); fi
    echo "== $cores cores"
    "${pin[@]}" "$build/bench/viewer_bench" 2>&1 | grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints
    if ls "$work"/songloom-tiles-* >/dev/null 2>&1; then echo "a tile cache was left behind" >&2; exit 1; fi
done
