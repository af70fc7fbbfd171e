#!/usr/bin/env bash
# ctest_checked.sh BUILD [CTEST_ARG...]: ctest in BUILD with every sanitizer
# report written to BUILD/sanitizer-reports/ instead of stderr, so that a
# report from a process whose output a test captures or discards (a lyric
# worker, the program started by a start-up test) is not lost. Fails when any
# report was written, and prints them.
set -uo pipefail
build=$1
shift
reports=$(cd "$build" && pwd)/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
for options in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    [ -n "${!options:-}" ] && export "$options=${!options}:log_path=$reports/${options%_OPTIONS}"
done

ctest --test-dir "$build" "$@"
rc=$?
shopt -s nullglob
written=("$reports"/*)
if ((${#written[@]})); then
    echo "sanitizer reports (${#written[@]} processes):"
    for report in "${written[@]}"; do
        echo "== $report"
        cat "$report"
    done
    rc=1
fi
exit $rc
