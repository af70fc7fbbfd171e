#!/usr/bin/env bash
# The whole lyric cloud of corpus-5000 built by two builds of cloud_bench in
# turn, on every core, on two cores (taskset -c 0,1) and on two cores beside
# two busy loops pinned to the same cores: medians of the process wall time,
# interleaved rounds, so a busy or slow machine weighs on both alike. With one
# build it times that build alone.
#   bench/cloud_neighbours.sh BUILD_DIR [OTHER_BUILD_DIR] [--rounds N] [--mask NAME]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=()
rounds=7
mask=heart-1920x1080
while (($#)); do
    case "$1" in
        --rounds) rounds=$2; shift ;;
        --mask) mask=$2; shift ;;
        *) builds+=("$(cd "$1" && pwd)") ;;
    esac
    shift
done
((${#builds[@]})) || { echo "usage: $0 BUILD_DIR [OTHER_BUILD_DIR] [--rounds N] [--mask NAME]" >&2; exit 2; }
shared=$(cd "${SONGLOOM_BENCH_DATA:-$root/../shared/bench}" && pwd)
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
work=$(mktemp -d)
busy=()
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy=()
}
trap 'stop_busy; rm -rf "$work"' EXIT

# A working folder for each build: two builds may compile the dictionary
# image differently, and each would then compile it again on every run.
python3 "$root/bench/corpus_store.py" "$root/data/db.sql" "$shared/corpus-5000.json" "$work/data.db"
for i in "${!builds[@]}"; do
    mkdir -p "$work/dir$i/data/jieba"
    cp "$root"/data/jieba/*.utf8 "$work/dir$i/data/jieba/"
    cp "$work/data.db" "$work/dir$i/data/data.db"
    # The first run compiles the dictionary image: not timed.
    (cd "$work/dir$i" && "${builds[$i]}/bench/cloud_bench" 1 "$shared/masks/$mask.jpg" "$font" "$work/warm.png" \
        >/dev/null 2>&1)
done

run() { # MODE BUILD_INDEX: prints the wall seconds of one whole process
    local pin=()
    [ "$1" = all ] || pin=(taskset -c 0,1)
    (cd "$work/dir$2" && /usr/bin/time -f %e -o "$work/t" "${pin[@]}" "${builds[$2]}/bench/cloud_bench" 1 \
        "$shared/masks/$mask.jpg" "$font" "$work/out.png" >/dev/null 2>&1)
    cat "$work/t"
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

for mode in all 2c 2c+busy; do
    if [ "$mode" = 2c+busy ]; then
        for core in 0 1; do
            taskset -c "$core" bash -c 'while :; do :; done' &
            busy+=($!)
        done
    fi
    for ((r = 0; r < rounds; ++r)); do
        for i in "${!builds[@]}"; do run "$mode" "$i" >>"$work/$mode.$i"; done
    done
    stop_busy
    for i in "${!builds[@]}"; do
        printf '%-8s %s  median %s s  (%s)\n' "$mode" "${builds[$i]}" "$(median <"$work/$mode.$i")" \
            "$(tr '\n' ' ' <"$work/$mode.$i")"
    done
done
