#!/usr/bin/env bash
# Peak memory and time of reading shapes whose bytes declare far more than
# they hold (bench/make_bomb_shapes.py, and a progressive and a baseline JPEG
# of 16000x16000), each in a process of its own, by one build or two side by side.
#   bench/shape_bombs.sh BUILD_DIR [OTHER_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
((${#})) || { echo "usage: $0 BUILD_DIR [OTHER_BUILD_DIR]" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_bomb_shapes.py" "$work"
first=$(cd "$1" && pwd)/bench/shape_bench
"$first" --progressive 16000 16000 "$work/progressive.jpg" 2>/dev/null
"$first" --baseline 16000 16000 "$work/baseline.jpg" 2>/dev/null
for build in "$@"; do
    exe=$(cd "$build" && pwd)/bench/shape_bench
    for shape in text-200.png text-50.png progressive.jpg baseline.jpg huge.gif huge.bmp; do
        /usr/bin/time -f "%e s %M kB" -o "$work/time" "$exe" "$work/$shape" >"$work/out" 2>/dev/null
        printf '%-40s %-16s %-8s %12s  %s\n' "$build" "$shape" "$(stat -c %s "$work/$shape")B" \
            "$(cat "$work/time")" "$(head -c 150 "$work/out")"
    done
done
