#!/usr/bin/env bash
# bench/lyrics.sh BUILD_DIR: one lyric spider job for 340 songs (10 batches on
# 3 workers) against the fake music service in a private network namespace.
# First a job stopped 5 s after its start: the time from the stop to its end.
# Then a job for the rest: songs per second against the 3/s that the 1-second
# pacing allows and the time from the job's start to the first request.
# Takes about 2.5 min.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/lyrics.sh BUILD_DIR}" && pwd)
bench="$build/bench/bench_lyric_spider"
host=$(sed -n 's/^SONGLOOM_SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")
case "$host" in
    127.0.0.1:*) port=${host#127.0.0.1:} ;;
    *) echo "bench/lyrics.sh: $build talks to $host, not to a local fake" >&2; exit 1 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run/data"
bash "$root/tools/fake_service/make_certs.sh" "$work/certs" >/dev/null
/usr/bin/python3 - "$work" "$root" <<'PY'
import json, sqlite3, sys
work, root = sys.argv[1], sys.argv[2]
db = sqlite3.connect(work + "/run/data/data.db")
db.executescript(open(root + "/data/db.sql").read())
lyrics = {}
for i in range(340):
    mid = str(500000 + i)
    db.execute("INSERT INTO musics VALUES (?, ?, ?, ?)", ("30003", mid, "song %d" % i, "artist"))
    timed = "[00:00.00]作词：某\n[00:01.00]Mix: B\n" + "".join(
        "[00:%02d.00]line %d of song %d\n" % (2 + k, k, i) for k in range(30))
    lyrics[mid] = {"encoding": ("gzip", "deflate", "identity")[i % 3], "json": {"lrc": {"lyric": timed}}}
db.commit()
json.dump({"users": {}, "lyrics": lyrics}, open(work + "/data.json", "w"))
PY

cat > "$work/run.sh" <<'SH'
set -eu
work=$1 port=$2 bench=$3 root=$4
/usr/bin/python3 "$root/tools/fake_service/fake_service.py" --port "$port" --certs "$work/certs" \
    --data "$work/data.json" --request-log "$work/requests.log" > "$work/fake.out" &
fake=$!
while ! grep -q READY "$work/fake.out" 2>/dev/null; do
    kill -0 "$fake" 2>/dev/null || { echo "the fake service did not start" >&2; exit 1; }
    sleep 0.05
done
status=0
(cd "$work/run" && "$bench" 30003 "$work/requests.log" 5 > "$work/messages.txt") || status=$?
kill "$fake"; wait "$fake" 2>/dev/null || true
exit "$status"
SH
status=0
bash "$root/tools/netns_run.sh" bash "$work/run.sh" "$work" "$port" "$bench" "$root" || status=$?
echo "lyric spider: $(wc -l < "$work/requests.log") requests; last messages:"
tail -n 3 "$work/messages.txt"
exit "$status"
