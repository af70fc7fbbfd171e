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
# The segmenter's dictionaries (jieba), fetched by set-up, are for the clouds.
bash "$root/scripts/workdir.sh" "$demo" icons shapes font schema jieba database demo driver
mkdir -p "$demo/tmp"
bash "$root/tools/fake_service/make_certs.sh" "$demo/certs"

/usr/bin/python3 "$root/scripts/make_demo_service.py" "$demo/service.json"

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
