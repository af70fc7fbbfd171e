#!/usr/bin/env bash
# fuzz/run.sh BUILD SECONDS [PARALLEL]: runs every fuzz target of BUILD for
# SECONDS each, PARALLEL at a time (default: all at once), on a working copy
# of its seed corpus in fuzz/corpus/<target>/. A crash, a failed check, a leak
# or a slow input stops that target; its input is kept in
# BUILD/fuzz/artifacts/<target>/ and the run fails.
set -uo pipefail
build=$1
seconds=$2
parallel=${3:-0}
here=$(cd "$(dirname "$0")" && pwd)

# Inputs stay small: larger ones only slow every target down.
declare -A max_len=(
    [fuzz_lyric_answer]=4096 [fuzz_ranking_html]=16384 [fuzz_keywords]=4096
    [fuzz_shape_image]=65536 [fuzz_font_file]=65536 [fuzz_png_writer]=8192
    [fuzz_viewer_png]=16384)

run_one() {
    local target=$1
    local work=$build/fuzz/corpus/$target artifacts=$build/fuzz/artifacts/$target
    mkdir -p "$work" "$artifacts"
    cp -n "$here/corpus/$target/"* "$work/" 2>/dev/null
    "$build/fuzz/$target" "$work" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        > "$build/fuzz/$target.log" 2>&1
    local rc=$?
    echo $rc > "$build/fuzz/$target.rc"
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$target.log")
    if [ $rc -eq 0 ]; then
        echo "fuzz: $target: ${runs:-?} runs in ${seconds} s, no failure"
    else
        echo "fuzz: $target FAILED (exit $rc) after ${runs:-?} runs; input in $artifacts/"
        grep -E 'ERROR: |fuzz check failed|runtime error|SUMMARY' "$build/fuzz/$target.log" | head -5
    fi
    return $rc
}

targets=()
for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] && [ -f "$t" ] && targets+=("$(basename "$t")")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets in $build/fuzz" >&2; exit 1; }
[ "$parallel" -gt 0 ] || parallel=${#targets[@]}

for target in "${targets[@]}"; do
    rm -f "$build/fuzz/$target.rc"
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
    run_one "$target" &
done
wait
failed=0
for target in "${targets[@]}"; do
    [ "$(cat "$build/fuzz/$target.rc" 2>/dev/null)" = 0 ] || failed=1
done
exit $failed
