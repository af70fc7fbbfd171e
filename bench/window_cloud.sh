#!/usr/bin/env bash
# The window from a click on its lyric button to the cloud shown (and to the
# end of its job, closing console messages included), at
# 1920x1080 (the heart mask) on corpus-5000 as user 1: the first click of a
# fresh program and the second, several rounds, on all cores and pinned to
# 2 cores. Given more than one build (before and after a change), the builds
# take turns in every round, so they are compared in one run.
#   bench/window_cloud.sh BUILD_DIR [BUILD_DIR...] [--rounds N]
# Needs builds configured with -DSONGLOOM_BUILD_BENCH=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
rounds=3
while (($#)); do
    case "$1" in
        --rounds) rounds=$2; shift ;;
        *) builds+=("$(cd "$1" && pwd)") ;;
    esac
    shift
done
((${#builds[@]})) || builds=("$root/build")
shared=$(cd "${SONGLOOM_BENCH_DATA:-$root/../shared/bench}" && pwd)
python=/usr/bin/python3
for build in "${builds[@]}"; do
    [ -x "$build/bench/window_cloud_bench" ] || { echo "no $build/bench/window_cloud_bench" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shape=heart-1920x1080.jpg
# A working folder for each build: builds of different dictionary image
# versions would otherwise compile it again for each other on every first click.
for i in "${!builds[@]}"; do
    dir=$work/build-$i
    mkdir -p "$dir"
    bash "$root/scripts/workdir.sh" "$dir" icons shapes font jieba schema
    cp "$shared/masks/$shape" "$dir/data/wordcloud/shape/"
    "$python" "$root/bench/corpus_store.py" "$root/data/db.sql" "$shared/corpus-5000.json" "$dir/data/data.db"
    # One untimed run, so that the folder holds the dictionary image this build reads.
    (cd "$dir" && "${builds[$i]}/bench/window_cloud_bench" "$shape" 1) >/dev/null 2>&1
done

results=$work/results.txt
for ((round = 1; round <= rounds; ++round)); do
    for cores in all 2; do
        pin=(); [ "$cores" = all ] || pin=(taskset -c 0,1)
        for i in "${!builds[@]}"; do
            build=${builds[$i]}
            echo "round $round cores=$cores $build" >&2
            (cd "$work/build-$i" && "${pin[@]}" "$build/bench/window_cloud_bench" "$shape" 2) 2>"$work/err" \
                | sed "s|^|$build $cores |" >>"$results" || { cat "$work/err" >&2; exit 1; }
        done
    done
done

"$python" - "$results" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1], encoding="utf-8"):
    build, cores, _, click, _, shown, _, end = line.split()
    runs[(build, cores, click, "shown")].append(float(shown))
    runs[(build, cores, click, "end")].append(float(end))
cell = lambda t: f"{statistics.median(t):.2f} ({min(t):.2f}-{max(t):.2f})"
print(f"\nclick to cloud shown (and to its job's end), seconds, 1920x1080 heart mask, corpus-5000;"
      f" median of {max(map(len, runs.values()))} (min-max)")
print(f"{'build':<36}{'cores':>6}{'1st shown':>19}{'1st job end':>19}{'2nd shown':>19}{'2nd job end':>19}")
for build in dict.fromkeys(k[0] for k in runs):
    for cores in ("all", "2"):
        cells = [cell(runs[(build, cores, click, what)]) for click in ("1", "2") for what in ("shown", "end")]
        print(f"{build[-36:]:<36}{cores:>6}" + "".join(f"{c:>19}" for c in cells))
PY
