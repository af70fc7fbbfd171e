#!/usr/bin/env bash
# The lyric cloud of one user, built by our program's code and by the Python
# reference pipeline side by side, for each shared corpus with a 600x600 and
# a 1920x1080 mask. Prints the time of every stage, the total time and peak
# memory of each whole process, their ratios and the words placed.
#   bench/cloud.sh [BUILD_DIR] [--shape heart|cloud|music] [--corpora "50 500 5000"]
# Needs the bench set-up (scripts/setup.sh bench) and a build configured with
# -DSONGLOOM_BUILD_BENCH=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
shape=heart
corpora="50 500 5000"
while (($#)); do
    case "$1" in
        --shape) shape=$2; shift ;;
        --corpora) corpora=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done
shared=$(cd "${SONGLOOM_BENCH_DATA:-$root/../shared/bench}" && pwd)
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
python=/usr/bin/python3
exe=$(cd "$build" 2>/dev/null && pwd)/bench/cloud_bench
keywords_exe=$(dirname "$exe")/keywords_bench
[ -x "$exe" ] || { echo "no $exe: configure with -DSONGLOOM_BUILD_BENCH=ON and build cloud_bench" >&2; exit 1; }
[ -f "$root/data/jieba/idf.utf8" ] || { echo "no data/jieba: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One working directory per corpus: a store holding the corpus as user 1's
# songs and lyrics, and the dictionaries.
for n in $corpora; do
    dir=$work/corpus-$n
    mkdir -p "$dir/data"
    ln -s "$root/data/jieba" "$dir/data/jieba"
    "$python" "$root/bench/corpus_store.py" "$root/data/db.sql" "$shared/corpus-$n.json" "$dir/data/data.db"
done
# The reference builds jieba's dictionary cache on its first run: build it
# now so every timed run loads it the same way.
"$python" -c "import sys, jieba; jieba.setLogLevel(60); jieba.dt.tmp_dir = sys.argv[1]; jieba.initialize()" "$work"

timed() { # OUT TIMEFILE CMD...: wall seconds and peak RSS of the whole process
    local out=$1 timefile=$2
    shift 2
    /usr/bin/time -f "wall %e peak_kb %M" -o "$timefile" "$@" >"$out" 2>"$out.err" \
        || { echo "failed: $*" >&2; cat "$out.err" >&2; exit 1; }
}

results=$work/results.txt
for n in $corpora; do
    for size in 600x600 1920x1080; do
        mask=$shared/masks/$shape-$size.jpg
        case=corpus-$n/$shape-$size
        echo "running $case" >&2
        (cd "$work/corpus-$n" && timed "$work/ours.out" "$work/ours.time" "$exe" 1 "$mask" "$font" "$work/ours.png")
        timed "$work/ref.out" "$work/ref.time" "$python" "$shared/reference_cloud.py" \
            "$shared/corpus-$n.json" "$mask" "$font" "$work/ref.png" --jieba-tmp "$work"
        { echo "case $case"; sed 's/^/ours /' "$work/ours.out" "$work/ours.time"
          sed 's/^/ref /' "$work/ref.out" "$work/ref.time"; } >>"$results"
    done
done

# The keyword extractor's stages beside cppjieba's loading and cutting of the
# same text, on all cores and pinned to two.
keywords=$work/keywords.txt
for n in $corpora; do
    for cores in all 0,1; do
        pin=(); [ "$cores" = all ] || pin=(taskset -c "$cores")
        echo "keywords corpus-$n cores=$cores" >>"$keywords"
        "${pin[@]}" "$keywords_exe" "$root/data/jieba" "$shared/corpus-$n.json" >>"$keywords"
    done
done
"$python" - "$keywords" <<'PY'
import sys
rows, cur = [], None
for line in open(sys.argv[1], encoding="utf-8"):
    w = line.split()
    if w[0] == "keywords":
        cur = {"case": w[1] + " " + w[2]}
        rows.append(cur)
    elif w[0] == "stage":
        cur[w[1]] = float(w[2])
cols = [("image_load", "load image"), ("cppjieba_load", "load text"), ("segmentation_1_thread", "cut 1t"),
        ("cppjieba_segmentation", "cut text 1t"), ("extract_1_thread", "extract 1t"),
        ("extract_all_threads", "extract all"), ("cppjieba_free", "free text")]
print("\nkeyword stages, seconds (ours: mapped image; text: cppjieba over the text dictionaries)")
print(f"{'case':<28}" + "".join(f"{h:>13}" for _, h in cols))
for r in rows:
    print(f"{r['case']:<28}" + "".join(f"{r[k]:>13.4f}" for k, _ in cols))
PY

"$python" - "$results" <<'PY'
import re, sys

cases, cur = [], None
for line in open(sys.argv[1], encoding="utf-8"):
    words = line.split()
    if words[0] == "case":
        cur = {"name": words[1], "ours": {}, "ref": {}}
        cases.append(cur)
        continue
    side, rest = cur[words[0]], words[1:]
    if rest[0] == "stage":
        # ours: "stage NAME SECONDS"; reference: "stage NAME SECONDS s peak_rss ... k=v ..."
        side[rest[1]] = float(rest[2])
        for k, v in re.findall(r"(\w+)=(\S+)", line):
            side[k] = v
    elif rest[0] in ("wall", "rows"):
        for k, v in zip(rest[::2], rest[1::2]):
            side[k] = v

def stage_rows(o, r):
    return [
        ("load (dictionaries, imports)", o["load"], r["import"] + r["jieba_load"]),
        ("read (store / JSON, mask)", o["read"], r["read_inputs"]),
        # ours finds the keywords while the renderer loads, then lays out and
        # draws each word as it is placed
        ("keywords, layout", o["keywords_layout"], r["extract_tags"] + r["layout"]),
        ("png write", o["png_write"], r["render_save"]),
    ]

summary = []
for c in cases:
    o, r = c["ours"], c["ref"]
    wall_o, wall_r = float(o["wall"]), float(r["wall"])
    peak_o, peak_r = int(o["peak_kb"]) / 1024, int(r["peak_kb"]) / 1024
    placed_o, placed_r = int(o["words_placed"]), int(r["words_placed"])
    print(f"\n== {c['name']}   ({o['rows']} rows, {r['text_chars']} source text chars)")
    print(f"   {'stage':<30}{'ours s':>10}{'reference s':>14}")
    for name, a, b in stage_rows(o, r):
        print(f"   {name:<30}{a:>10.3f}{b:>14.3f}")
    speed = wall_r / wall_o
    target = 5 if "600x600" in c["name"] else 10
    print(f"   {'total (process wall)':<30}{wall_o:>10.2f}{wall_r:>14.2f}   {speed:.1f}x faster (target >= {target}x)")
    print(f"   {'peak RSS MiB':<30}{peak_o:>10.0f}{peak_r:>14.0f}   {peak_r / peak_o:.1f}x less (target < 300)")
    print(f"   {'words placed':<30}{placed_o:>10}{placed_r:>14}   (target >= reference)")
    summary.append((c["name"], speed, target, peak_o, placed_o, placed_r))

print(f"\n{'case':<28}{'speed-up':>10}{'peak MiB':>10}{'placed':>14}  targets")
for name, speed, target, peak, po, pr in summary:
    ok = speed >= target and peak < 300 and po >= pr
    print(f"{name:<28}{speed:>9.1f}x{peak:>10.0f}{f'{po}/{pr}':>14}  {'met' if ok else 'MISSED'}")
PY
