#!/usr/bin/env bash
# The Debian package as a listener meets it:
#   tests/package/test_package.sh WORK_DIR
# builds the package in WORK_DIR, checks it (lintian, desktop-file-validate,
# appstreamcli), installs it with apt-get, starts the desktop entry's Exec
# line under Xvfb as a throwaway user with an empty home, checks the folder
# the program made, runs Songs, Lyrics and a lyric cloud against the fake
# service that the user's settings name, then purges the package. Needs root
# (ctest label package). Whatever happens, the machine is left as it was:
# the package purged, the user and everything it ran gone.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "SKIP: the package test needs root"; exit 77; }
work=$(mkdir -p "${1:?usage: test_package.sh WORK_DIR}" && cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
app_id=org.songloom.Songloom
listener=30003

# One package test at a time on a machine: it installs the package.
lockdir=/run/lock
[ -d "$lockdir" ] || lockdir=/tmp
exec 9> "$lockdir/songloom-package-test.lock"
flock 9
if dpkg-query -W -f='${Status}' songloom 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: songloom is installed on this machine; the test would replace it"
    exit 77
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

tmp=$(mktemp -d /tmp/songloom-package.XXXXXX)
chmod 0755 "$tmp"
user=songloom-test-$$
home=$tmp/home
pids=()
installed=false
cleanup() {
    local status=$?
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    if id "$user" >/dev/null 2>&1; then
        # Anything the user still runs (workers, a browser) ends by its id.
        for _ in $(seq 50); do
            left=$(ps -u "$user" -o pid=) || break
            kill -9 $left 2>/dev/null
            sleep 0.1
        done
        userdel "$user" || status=1
    fi
    if $installed; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq songloom >/dev/null || status=1
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT

step "build the package"
bash "$src/dist/make_deb.sh" "$work" 4 > "$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "the package did not build"; }
deb=$(ls "$work"/songloom_*.deb)
cp "$deb" "$tmp/"
deb=$tmp/$(basename "$deb")
chmod 0644 "$deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$tmp/files"

useradd --no-create-home --home-dir "$home" --shell /bin/sh "$user"
install -d -o "$user" -g "$user" -m 0700 "$home" "$tmp/runtime" "$tmp/tmp"
# Runs a command as the user, with its temporary files in $tmp.
as_user() {
    setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin TMPDIR="$tmp/tmp" \
        XDG_RUNTIME_DIR="$tmp/runtime" LANG=C.UTF-8 ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}
# The same in the background, the job becoming the command itself (setpriv
# and env exec it): $! is its pid, and a signal to it reaches the command.
as_user_bg() {
    (exec setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin TMPDIR="$tmp/tmp" \
        XDG_RUNTIME_DIR="$tmp/runtime" LANG=C.UTF-8 ${DISPLAY:+DISPLAY=$DISPLAY} "$@") &
}

step "lintian"
# No Debian bug asks for this package, so its first changelog entry closes none.
as_user lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
    || fail "lintian reports errors or warnings"

step "install"
# Everything it depends on is installed already: apt adds nothing but the package.
plan=$(apt-get -s install --no-install-recommends "$deb" | grep '^Inst ' || true)
[ "$(wc -l <<< "$plan")" -eq 1 ] || fail "installing would also bring: $plan"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" > "$tmp/apt.log" 2>&1 \
    || { cat "$tmp/apt.log"; fail "apt-get install failed"; }
installed=true
desktop=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")

step "Xvfb"
as_user_bg Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$tmp/display" 2> "$tmp/xvfb.log"
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=:$(head -1 "$tmp/display")

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
program=""
window=""
# Starts the desktop entry's Exec line as the user; sets program and window.
start_program() {
    local t0 t1
    t0=$(now)
    as_user_bg sh -c "exec $exec_line" > "$tmp/program.out" 2>&1
    program=$!
    pids+=("$program")
    window=""
    for _ in $(seq 1000); do
        window=$(as_user xdotool search --name '^Songloom$' 2>/dev/null | head -1) && [ -n "$window" ] && break
        kill -0 "$program" 2>/dev/null || { cat "$tmp/program.out"; fail "the program ended before its window showed"; }
        sleep 0.02
    done
    [ -n "$window" ] || fail "no window titled Songloom"
    t1=$(now)
    echo "window shown $(elapsed "$t0" "$t1") s after the Exec line started"
    as_user xdotool windowmove --sync "$window" 0 0
    sleep 0.5
}
click() { as_user xdotool mousemove --window "$window" "$1" "$2" click 1; }
# The close dot at (1090,70), 25 x 25, in window coordinates.
close_program() {
    local rc=0
    click 1102 82
    wait "$program" || rc=$?
    [ "$rc" -eq 0 ] || { cat "$tmp/program.out"; fail "the program ended with status $rc"; }
}
folder=$home/.local/share/songloom
sql() { sqlite3 -readonly -cmd '.timeout 5000' "$folder/data/data.db" "$1"; }
# Waits up to $1 seconds for the shell condition $2.
wait_for() {
    local deadline=$(( $(date +%s) + $1 ))
    until eval "$2"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}

step "first start of a new user"
start_program
xprop_class=$(as_user xprop -id "$window" WM_CLASS)
[[ "$xprop_class" == *"\"$wm_class\""* ]] || fail "window class $xprop_class, the desktop entry says $wm_class"
[ "$(sql "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('musics', 'lyrics')")" = 2 ] \
    || fail "the new store lacks its tables"
[ "$(sql "SELECT (SELECT count(*) FROM musics) + (SELECT count(*) FROM lyrics)")" = 0 ] \
    || fail "the new store holds rows"
[ "$(ls "$folder/data/wordcloud/shape")" = "$(printf 'cloud.jpg\nheart.jpg\nmusic.jpg')" ] \
    || fail "shapes: $(ls "$folder/data/wordcloud/shape")"
image=$folder/data/jieba/segmenter.image
[ "$(readlink "$image")" = /usr/share/songloom/jieba/segmenter.image ] || fail "$image is not the shipped image"
close_program
[ -e "$folder/log.txt" ] || fail "no log.txt in $folder"

step "the fake service and the user's settings"
python3 - "$tmp/service.json" "$listener" <<'DATA'
import json, sys
words = "星光 夜空 城市 微风 海边 晚安 远方 梦想 回忆 温柔 月亮 雨天".split()
entries, lyrics = [], {}
for n in range(6):
    music_id = str(3000001 + n)
    entries.append({"id": music_id, "title": words[n] + words[-n - 1], "artist": "- 南风"})
    lines = ["[00:%02d.00]%s%s%s" % (i, words[(n + i) % 12], words[(n + 2 * i) % 12], words[(i + 5) % 12])
             for i in range(10)]
    lyrics[music_id] = {"json": {"lrc": {"version": 1, "lyric": "\n".join(lines)}, "code": 200}}
json.dump({"users": {sys.argv[2]: {"structure": True, "entries": entries}}, "lyrics": lyrics},
          open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False)
DATA
bash "$src/tools/fake_service/make_certs.sh" "$tmp/certs" > /dev/null
python3 "$src/tools/fake_service/fake_service.py" --port 0 --certs "$tmp/certs" --data "$tmp/service.json" \
    --request-log "$tmp/requests.log" > "$tmp/fake.out" 2>&1 &
pids+=($!)
wait_for 10 'grep -q "^READY" "$tmp/fake.out"' || { cat "$tmp/fake.out"; fail "the fake service did not start"; }
port=$(sed -n 's/^READY //p' "$tmp/fake.out")
# The browser trusts the fake's throwaway authority through the user's NSS database.
cp -r "$tmp/certs/home/.pki" "$home/"
mkdir -p "$home/.config/songloom"
printf '[service]\nhost=127.0.0.1:%s\n' "$port" > "$home/.config/songloom/songloom.conf"
chown -R "$user:" "$home"

step "Songs, Lyrics and a lyric cloud"
start_program
click 640 130
as_user xdotool type --delay 20 "$listener"
# What the user's browser processes were started with, while the Songs run goes.
(while :; do ps -u "$user" -o args= | grep -a 'lib/chromium/chromium ' >> "$tmp/browsers" || true; sleep 0.05; done) &
sampler=$!
pids+=("$sampler")
click 370 275 # 歌曲
wait_for 120 '[ "$(sql "SELECT count(*) FROM musics WHERE user_id = $listener")" = 6 ]' \
    || fail "the ranking gave $(sql "SELECT count(*) FROM musics") rows"
wait_for 60 'grep -q "爬歌曲耗时" "$folder/log.txt"' || fail "the Songs run did not end"
kill "$sampler"
[ -s "$tmp/browsers" ] || fail "no browser of the user was seen"
if grep -q -- '--no-sandbox' "$tmp/browsers"; then fail "the user's browser ran without its sandbox"; fi
click 540 275 # 歌词
wait_for 120 '[ "$(sql "SELECT count(*) FROM lyrics")" = 6 ]' || fail "$(sql "SELECT count(*) FROM lyrics") lyrics stored"
wait_for 60 'grep -q "爬歌词耗时" "$folder/log.txt"' || fail "the Lyrics run did not end"
click 310 195 # the 词云 tab
cloud=$folder/data/wordcloud/${listener}_lyricCloud.png
turn=0
for name in first second; do
    turn=$((turn + 1))
    before=$(stat -c %i "$cloud" 2>/dev/null || echo none)
    t0=$(now)
    click 891 487 # the lyric cloud button
    wait_for 120 '[ "$(stat -c %i "$cloud" 2>/dev/null || echo none)" != "$before" ]' || fail "no $name cloud file"
    echo "$name cloud: file written $(elapsed "$t0" "$(now)") s after the click"
    wait_for 60 '[ "$(grep -c "finish analyse lyric" "$folder/log.txt")" -ge "$turn" ]' \
        || fail "the $name cloud job did not end"
done
close_program
[ "$(head -c 8 "$cloud" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$cloud is not a PNG"
for message in "开始爬 歌曲 信息..." "歌曲数量: 6" "结束爬 歌词 信息..." "finish analyse lyric"; do
    grep -qF "$message" "$folder/log.txt" || fail "log.txt lacks \"$message\""
done
# Every lyric request went to the host of the settings, and said so.
python3 - "$tmp/requests.log" "127.0.0.1:$port" <<'HOSTS' || fail "lyric requests: see above"
import json, sys
hosts = [json.loads(line)["headers"].get("Host") for line in open(sys.argv[1], encoding="utf-8")
         if json.loads(line)["target"].startswith("/api/song/lyric")]
if len(hosts) != 6 or set(hosts) != {sys.argv[2]}:
    sys.exit("lyric requests' Host headers: %r" % hosts)
HOSTS
[ "$(readlink "$image")" = /usr/share/songloom/jieba/segmenter.image ] || fail "the cloud replaced $image"

step "dpkg --verify, purge"
verify=$(dpkg --verify songloom) || true
[ -z "$verify" ] || fail "dpkg --verify: $verify"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq songloom > /dev/null
installed=false
if dpkg-query -W -f='${Status}' songloom 2>/dev/null | grep -q 'installed'; then fail "songloom is still installed"; fi
while read -r file; do
    if [ -f "$file" ]; then fail "$file is left after the purge"; fi
done < "$tmp/files"
[ -s "$folder/data/data.db" ] && [ -s "$home/.config/songloom/songloom.conf" ] \
    || fail "the purge took the user's data or settings"
echo "package test passed"
