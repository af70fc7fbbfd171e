#!/usr/bin/env bash
# bench/window_start.sh BUILD_DIR [ROUNDS]: time from the program's start to
# its window shown (mapped and viewable under Xvfb) and its resident memory
# 2 s later, idle, with Qt's GL integration left to the program (off) and
# forced on (QT_XCB_GL_INTEGRATION=xcb_glx, as before the program chose),
# alternately in one run, on all cores and pinned to 2 cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/window_start.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-5}
exe=$build/src/songloom
[ -x "$exe" ] || { echo "no $exe" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/data"
cp -r "$root/data/icon" "$root/data/wordcloud" "$work/data/"
/usr/bin/python3 -c 'import sqlite3,sys; sqlite3.connect(sys.argv[1]).executescript(open(sys.argv[2]).read())' \
    "$work/data/data.db" "$root/data/db.sql"

# Xvfb picks a free display and writes its number once it accepts clients;
# another server starting at the same moment can take that display from it,
# so the display is checked and the start retried.
display=
for _ in 1 2 3; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    while [ ! -s "$work/display" ] && kill -0 "$xvfb" 2>/dev/null; do sleep 0.05; done
    sleep 0.2
    if kill -0 "$xvfb" 2>/dev/null && xwininfo -display ":$(cat "$work/display")" -root >/dev/null 2>&1; then
        display=:$(cat "$work/display")
        break
    fi
    kill "$xvfb" 2>/dev/null || true
done
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }

# One start: prints "SECONDS RSS_MB".
measure() {
    local pin=$1 gl=$2 start shown rss
    start=$(date +%s.%N)
    (cd "$work" && exec env DISPLAY="$display" ${gl:+QT_XCB_GL_INTEGRATION=$gl} $pin "$exe") \
        >"$work/out.txt" 2>&1 &
    app=$!
    until xwininfo -display "$display" -name Songloom 2>/dev/null | grep -q IsViewable; do
        kill -0 "$app" 2>/dev/null || { echo "the program ended before its window showed:" >&2; cat "$work/out.txt" >&2; exit 1; }
        sleep 0.005
    done
    shown=$(date +%s.%N)
    sleep 2
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status")
    kill "$app"; wait "$app" 2>/dev/null || true
    app=
    # The next start must not find this window.
    while xwininfo -display "$display" -name Songloom >/dev/null 2>&1; do sleep 0.01; done
    awk -v a="$start" -v b="$shown" -v rss="$rss" 'BEGIN {printf "%.3f %d\n", b - a, rss / 1024}'
}

for pin in "" "taskset -c 0,1"; do
    echo "== ${pin:-all cores}"
    printf '%-26s %12s %12s\n' "" "shown (s)" "idle RSS MB"
    off=() on=()
    for _ in $(seq "$rounds"); do
        read -r t1 m1 < <(measure "$pin" "")
        read -r t2 m2 < <(measure "$pin" xcb_glx)
        printf '%-26s %12s %12s\n' "GL off (the program)" "$t1" "$m1" "GL on (xcb_glx)" "$t2" "$m2"
        off+=("$t1 $m1") on+=("$t2 $m2")
    done
    median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
    for side in off on; do
        declare -n runs=$side
        printf '%-26s %12s %12s\n' "median, GL $side" \
            "$(printf '%s\n' "${runs[@]}" | cut -d' ' -f1 | median)" \
            "$(printf '%s\n' "${runs[@]}" | cut -d' ' -f2 | median)"
    done
done
