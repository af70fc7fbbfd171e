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

# Qt's QProcess starts a program through a raw clone() that ThreadSanitizer
# does not see, so the child still counts as the thread that started it. When
# the exec fails (a missing program: a test's "no driver" case), the child
# calls _exit() from inside Qt, with the interceptor's own ignore still on, and
# TSan reports that thread as finished with ignores enabled, naming no ignore.
# Such a report comes from a process that ran no code of ours after the clone;
# it is listed, not counted. Any other report, or any ignore it names, counts.
failed_exec_child() {
    [[ $(basename "$1") == TSAN.* ]] || return 1
    [ "$(grep -c '^ThreadSanitizer: \|^WARNING: \|^SUMMARY: ' "$1")" = 1 ] &&
        grep -q '^ThreadSanitizer: thread T[0-9]* .* finished with ignores enabled, created at:$' "$1" &&
        grep -q '^  One of the following ignores was not ended' "$1" &&
        ! grep -q 'Ignore was enabled at:' "$1"
}

written=()
for report in "$reports"/*; do
    if failed_exec_child "$report"; then
        echo "sanitizer: not counted, a QProcess child whose exec failed: $report ($(head -1 "$report"))"
    else
        written+=("$report")
    fi
done
if ((${#written[@]})); then
    echo "sanitizer reports (${#written[@]} processes):"
    for report in "${written[@]}"; do
        echo "== $report"
        cat "$report"
    done
    rc=1
fi
exit $rc
