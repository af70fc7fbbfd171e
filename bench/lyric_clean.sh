#!/usr/bin/env bash
# bench/lyric_clean.sh BUILD_DIR: the lyric cleaning on 0.1 M, 0.4 M and 1.4 M
# distinct credit lines (up to 14 MB), on all cores and pinned to two.
set -euo pipefail
build=$(cd "${1:?usage: bench/lyric_clean.sh BUILD_DIR}" && pwd)
echo "lyric cleaning, all cores:"
"$build/bench/bench_lyric_clean"
echo "lyric cleaning, taskset -c 0,1:"
taskset -c 0,1 "$build/bench/bench_lyric_clean"
