#!/usr/bin/env bash
# The PNG stream's encoder beside the zlib writer it replaced, on the rows of
# real 16x clouds (corpus-5000, heart and music masks): on all cores and on 2 cores, then
# PIL reads both files, which must hold the same pixels.
#   bench/png.sh [BUILD_DIR]
# Needs the bench set-up (scripts/setup.sh bench) and a build with
# -DSONGLOOM_BUILD_BENCH=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench=${SONGLOOM_BENCH_DATA:-$root/../shared/bench}
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$root/bench/reference_keywords.py" "$bench/corpus-5000.json" "$work/keywords.tsv"

for name in heart-600x600 music-600x600 heart-1920x1080 music-1920x1080; do
    mkdir -p "$work/$name"
    "$build/bench/cloud_render_bench" "$work/keywords.tsv" "$bench/masks/$name.jpg" "$font" \
        "$work/$name.png" >/dev/null 2>&1
    echo "== $name, all cores"
    "$build/bench/png_bench" "$work/$name.png" "$work/$name" 2>&1 | grep -v XDG_RUNTIME_DIR
    echo "== $name, taskset -c 0,1"
    taskset -c 0,1 "$build/bench/png_bench" "$work/$name.png" "$work/$name" 2>&1 | grep -v XDG_RUNTIME_DIR
    /usr/bin/python3 - "$work/$name/zlib-3.png" "$work/$name/runs.png" <<'PY'
import hashlib, sys, time
from PIL import Image
Image.MAX_IMAGE_PIXELS = None  # the 16x files are past PIL's decompression-bomb guard
digests, best = {}, {}
for round in range(3):  # alternating, best of three, so both see the same machine
    for path in sys.argv[1:]:
        start = time.perf_counter()
        with Image.open(path) as image:
            image.load()
            best[path] = min(best.get(path, 1e9), time.perf_counter() - start)
            if round == 0:
                digests[path] = hashlib.sha256(image.tobytes()).hexdigest()
for path in sys.argv[1:]:
    print(f"PIL read {path.rsplit('/', 1)[1]}: {best[path]:.3f} s")
digests = list(digests.values())
print("PIL: same pixels" if digests[0] == digests[1] else "PIL: PIXELS DIFFER")
sys.exit(digests[0] != digests[1])
PY
done
