#!/usr/bin/env bash
# The offline demo: bash scripts/demo.sh BUILD_DIR HOST:PORT
# Runs BUILD_DIR/src/songloom (built with SONGLOOM_SERVICE_HOST=HOST:PORT) in a
# fresh working directory under /tmp, against the local fake music service on
# that port. Demo user "20002" has a public ranking of 40 songs with lyrics.
# The fake is stopped when the window closes; the project's data/ is not touched.
set -euo pipefail
build=$(cd "${1:?usage: demo.sh BUILD_DIR HOST:PORT}" && pwd)
hostport=${2:?usage: demo.sh BUILD_DIR HOST:PORT}
host=${hostport%:*}
port=${hostport##*:}
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: no display (DISPLAY is not set): run it in a desktop session, or under xvfb-run" >&2
    exit 1
fi
if [ "$host" != 127.0.0.1 ] || [ "$host" = "$hostport" ]; then
    echo "demo: the fake service listens on 127.0.0.1 only; give 127.0.0.1:PORT, not $hostport" >&2
    exit 2
fi
[ -x "$build/src/songloom" ] || { echo "demo: $build/src/songloom is not built" >&2; exit 1; }

demo=$(mktemp -d /tmp/songloom-demo.XXXXXX)
mkdir -p "$demo/data/icon" "$demo/data/wordcloud/shape" "$demo/data/wordcloud/font" "$demo/tmp"
cp "$root"/data/icon/*.png "$demo/data/icon/" 2>/dev/null || true
cp "$root"/data/wordcloud/shape/*.jpg "$demo/data/wordcloud/shape/" 2>/dev/null || true
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$demo/data/wordcloud/font/"
cp "$root/data/db.sql" "$demo/data/"
# The segmenter's dictionaries, fetched by set-up, for the clouds.
cp -r "$root/data/jieba" "$demo/data/"
sqlite3 "$demo/data/data.db" < "$root/data/db.sql"
sqlite3 "$demo/data/data.db" < "$root/data/demo.sql"
ln -s /usr/bin/chromedriver "$demo/data/chromedriver"
bash "$root/tools/fake_service/make_certs.sh" "$demo/certs"

/usr/bin/python3 - "$demo/service.json" <<'PY'
"""Demo listener 20002: 40 ranked songs, each with a timed lyric and credit lines."""
import json, random, sys
rng = random.Random(20002)
words = ("星光 夜空 城市 微风 海边 晚安 远方 梦想 回忆 温柔 月亮 雨天 青春 旅行 花开 心跳 拥抱 "
         "时间 故事 未来 天空 勇敢 孤单 陪伴 晴天 黄昏 灯火 街角 歌声 秘密").split()
artists = ["- 林间小队", "- 北岸乐团", "- Moon-River", "- 晨光合唱", "- Echo Lane", "- 南风", "- 白鲸"]
entries, lyrics = [], {}
for n in range(40):
    music_id = str(2000001 + n)
    entries.append({"id": music_id, "title": rng.choice(words) + rng.choice(words),
                    "artist": rng.choice(artists)})
    lines = ["[00:00.00] 作词 : 某某", "[00:01.00] 作曲 : 某某"]
    for i in range(rng.randint(8, 14)):
        lines.append("[00:%02d.%02d]" % (5 + 3 * i, rng.randint(0, 99))
                     + "".join(rng.sample(words, rng.randint(2, 4))) + rng.choice("啊呀吧啦哦"))
    lines.append("[01:00.00]制作人：某某")
    lyrics[music_id] = {"encoding": ("gzip", "deflate", "identity")[n % 3], "status": 200,
                        "json": {"lrc": {"version": 1, "lyric": "\n".join(lines)}, "code": 200}}
json.dump({"users": {"20002": {"structure": True, "entries": entries}}, "lyrics": lyrics},
          open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False, indent=1)
PY

/usr/bin/python3 "$root/tools/fake_service/fake_service.py" --port "$port" --certs "$demo/certs" \
    --data "$demo/service.json" --request-log "$demo/requests.log" > "$demo/fake.out" &
fake=$!
stop_fake() { kill "$fake" 2>/dev/null; wait "$fake" 2>/dev/null || true; rm -rf "$demo/certs"; }
trap stop_fake EXIT
for _ in $(seq 100); do
    grep -q '^READY' "$demo/fake.out" 2>/dev/null && break
    kill -0 "$fake" 2>/dev/null || { echo "demo: the fake service did not start (is port $port taken?)" >&2; exit 1; }
    sleep 0.1
done
grep -q '^READY' "$demo/fake.out" || { echo "demo: the fake service did not report ready" >&2; exit 1; }

echo "demo: working directory $demo; type user id 20002 and press Songs, then Lyrics"
cd "$demo"
# The browser trusts the fake's throwaway CA through the NSS database of this HOME.
status=0
HOME="$demo/certs/home" TMPDIR="$demo/tmp" "$build/src/songloom" || status=$?
exit "$status"
