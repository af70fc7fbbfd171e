#!/usr/bin/env bash
# Set-up: installs what is missing, then prepares the data folder.
#   scripts/setup.sh          what building and running Songloom needs
#   scripts/setup.sh test     ... and what the test suite needs
#   scripts/setup.sh bench    ... and what the benchmarks need
#   scripts/setup.sh sanitize ... and what the sanitizer and fuzz builds need
#   scripts/setup.sh package  ... and what building the Debian package needs
# Quick when nothing is missing. Never touches an existing data/data.db.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

packages=(build-essential cmake ninja-build pkg-config qtbase5-dev libsqlite3-dev sqlite3
          libgumbo-dev libcurl4-openssl-dev zlib1g-dev chromium chromium-driver
          fonts-wqy-microhei ca-certificates)
packages+=(libpng-dev)   # shapes larger than the canvas, decoded row by row; the picture viewer
packages+=(qttranslations5-l10n)   # Qt's own dialogs in Chinese
case "$mode" in
    test)  packages+=(python3 openssl libnss3-tools xvfb xauth iproute2 util-linux)
           packages+=(fonts-dejavu-core)   # renderer tests: a font without CJK glyphs
           # the package test: build, check, install and drive the package
           packages+=(dpkg-dev lintian desktop-file-utils appstream xdotool x11-utils passwd)
           packages+=(libjpeg-dev)         # shape tests: JPEGs written with restart markers
           packages+=(libqt5svg5-dev)      # renderer tests: the SVG copy rasterised
           ;;
    package) packages+=(dpkg-dev) ;;
    bench) packages+=(python3 openssl libnss3-tools libbenchmark-dev python3-wordcloud python3-jieba
                      python3-numpy python3-pil iproute2 util-linux time)
           packages+=(libqt5svg5-dev)      # bench/svg.sh: Qt's SVG module drawing the SVG copy
           packages+=(xvfb x11-utils)      # bench/window_start.sh: the window under Xvfb, xwininfo
           ;;
    sanitize)
        packages+=(python3 openssl libnss3-tools xvfb xauth iproute2 util-linux fonts-dejavu-core libjpeg-dev libqt5svg5-dev)
        packages+=(libasan8 libubsan1 libtsan2)   # the suite under gcc's sanitizers
        packages+=(clang libclang-rt-14-dev)      # the libFuzzer targets
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
# npm fetches the segmenter's headers; a machine may already have its own Node.js with npm.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Steps of the separate areas (third-party downloads and checks).
for step in scripts/setup.d/*.sh; do
    [ -e "$step" ] && bash "$step" "$mode"
done

# The data folder: the font, the driver link and, only when absent, the database.
made_db=true
[ -e data/data.db ] && made_db=false
bash scripts/workdir.sh . font driver database demo
if $made_db; then
    echo "setup: made data/data.db with the demo user"
fi
