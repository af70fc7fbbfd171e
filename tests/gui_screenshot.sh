#!/usr/bin/env bash
# Runs the real window under Xvfb and saves screenshots to look at (not part
# of ctest):   tests/gui_screenshot.sh BUILD_DIR [OUT_DIR]
# Needs xvfb, xdotool and imagemagick. Shots: the first page, the word-cloud
# page, the Music page after Read (demo data, empty user id), the help page,
# the demo user's lyric cloud and the console, and the window after a drag;
# with the lyric cloud then also a button's tooltip, a keyboard-focused
# button, the preview's tooltip, the viewer fitted and zoomed in, and the
# Music table's context menu; then the close dot must end the program with
# status 0.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "${2:-/tmp/songloom-shots}" && cd "${2:-/tmp/songloom-shots}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${SONGLOOM_IN_XVFB:-}" ]; then
    export SONGLOOM_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$build" "$out"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
parts=(icons shapes font database demo)
# The segmenter's dictionaries, when set-up has fetched them: then the lyric
# cloud of the demo user is built and shown too.
[ -d "$src/data/jieba" ] && parts+=(jieba)
bash "$src/scripts/workdir.sh" . "${parts[@]}"
printf 'kept from before\n' > log.txt

HOME="$work" "$build/src/songloom" &
pid=$!
win=""
for _ in $(seq 50); do
    win=$(xdotool search --name '^Songloom$' 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.2
done
[ -n "$win" ] || { echo "no window"; kill "$pid"; exit 1; }
sleep 1
shot() { import -window root "$out/$1.png"; echo "saved $out/$1.png"; }

xdotool windowmove --sync "$win" 0 0
sleep 0.5
shot 1-first-page
# Tabs sit at (70,170) in the window, 160 px wide and 50 px high each.
xdotool mousemove --window "$win" 310 195 click 1
sleep 0.5
shot 2-cloud-page
xdotool mousemove --window "$win" 470 195 click 1
sleep 0.3
xdotool mousemove --window "$win" 530 255 click 1   # the Read button
sleep 1.5
shot 3-music-page
xdotool mousemove --window "$win" 950 195 click 1
sleep 0.5
shot 4-help-page
if [ -d data/jieba ]; then
    xdotool mousemove --window "$win" 640 130 click 1 type 10001
    xdotool mousemove --window "$win" 310 195 click 1
    xdotool mousemove --window "$win" 891 487 click 1   # the lyric-cloud button
    for _ in $(seq 120); do [ -e data/wordcloud/10001_lyricCloud.png ] && break; sleep 0.5; done
    sleep 3
    shot 5-lyric-cloud
    xdotool mousemove --window "$win" 150 195 click 1
    sleep 0.5
    shot 6-console
fi
# Drag by the white panel: press at (300,120), move by (+80,+60).
xdotool mousemove --window "$win" 300 120 mousedown 1
xdotool mousemove_relative --sync 40 30 mousemove_relative --sync 40 30 mouseup 1
sleep 0.5
shot 7-after-drag
echo "window geometry after the drag:"; xdotool getwindowgeometry "$win"
if [ -d data/jieba ]; then
    # The Songs button's tooltip, then the same button focused by the keyboard
    # (Tab from the user id field): it keeps its look.
    xdotool mousemove --window "$win" 371 274
    sleep 2.5
    shot 8-tooltip
    xdotool mousemove 1390 990 mousemove --window "$win" 640 130 click 1
    xdotool mousemove 1390 990
    xdotool windowfocus --sync "$win" key Tab
    sleep 0.5
    shot 9-focused-button
    # The preview's tooltip, then the viewer it opens, fitted and after + over
    # the picture; Esc closes it.
    xdotool mousemove --window "$win" 310 195 click 1
    xdotool mousemove --window "$win" 450 480
    sleep 2.5
    shot 10-preview-tooltip
    xdotool click --repeat 2 --delay 80 1
    viewer=""
    for _ in $(seq 50); do
        viewer=$(xdotool search --name '^Songloom - 10001_lyricCloud' 2>/dev/null | head -1) && [ -n "$viewer" ] && break
        sleep 0.2
    done
    [ -n "$viewer" ] || { echo "no viewer"; kill "$pid"; exit 1; }
    xdotool mousemove 1390 990
    sleep 4
    shot 11-viewer
    xdotool windowfocus --sync "$viewer" mousemove 700 420 key plus
    sleep 2
    xdotool mousemove 1390 990
    shot 12-viewer-zoomed
    xdotool windowfocus --sync "$viewer" key Escape
    sleep 0.5
    # The Music table's context menu over a selected row; Esc closes it.
    xdotool mousemove --window "$win" 470 195 click 1
    xdotool mousemove --window "$win" 530 255 click 1
    sleep 1.5
    xdotool mousemove --window "$win" 300 345 click 1 mousemove --window "$win" 320 350 click 3
    sleep 1
    shot 13-table-menu
    xdotool key Escape
    sleep 0.3
fi
# The close dot at (1090,70), 25 x 25, in window coordinates.
xdotool mousemove --window "$win" 1102 82 click 1
rc=0; wait "$pid" || rc=$?
echo "exit status $rc"
echo "log.txt:"; cat log.txt
[ "$rc" -eq 0 ]
