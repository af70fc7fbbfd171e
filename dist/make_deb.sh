#!/usr/bin/env bash
# Builds the Debian package:   dist/make_deb.sh BUILD_DIR JOBS
# A release build configured for /usr with Debian's build flags, installed
# stripped into BUILD_DIR/stage, then packed by dpkg-deb as
# BUILD_DIR/songloom_<version>_<arch>.deb. Depends: the shared libraries
# (dpkg-shlibdeps) and what the program starts or opens at run time.
set -euo pipefail
build=${1:?usage: make_deb.sh BUILD_DIR JOBS}
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)

revision=1
runtime_depends="chromium, chromium-driver, fonts-wqy-microhei, ca-certificates, qttranslations5-l10n"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DSONGLOOM_BUILD_TESTS=OFF -DSONGLOOM_BUILD_BENCH=OFF -DSONGLOOM_BUILD_FUZZ=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-$revision
arch=$(dpkg --print-architecture)
stage=$build/stage
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null
# As Debian's helpers strip: no debug sections, no comments or notes.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/bin/songloom"
# cmake --install keeps the umask's modes; a package's are fixed.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/songloom"

# dpkg-shlibdeps reads the package names from a debian/control of its own.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir "$shlibs/debian"
printf 'Source: songloom\n\nPackage: songloom\nArchitecture: any\n' > "$shlibs/debian/control"
if ! found=$(cd "$shlibs" && dpkg-shlibdeps -O "$stage/usr/bin/songloom" 2>"$shlibs/errors"); then
    echo "make_deb: dpkg-shlibdeps failed:" >&2
    cat "$shlibs/errors" >&2
    exit 1
fi
libs=$(sed -n 's/^shlibs:Depends=//p' <<< "$found")
[ -n "$libs" ] || { echo "make_deb: dpkg-shlibdeps found no libraries" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage/DEBIAN/control" <<CONTROL
Package: songloom
Version: $version
Architecture: $arch
Maintainer: Songloom developers <songloom@songloom.example>
Installed-Size: $size
Depends: $libs, $runtime_depends
Section: sound
Priority: optional
Homepage: https://songloom.example/
Description: word clouds of a listener's song history and lyrics
 Songloom reads one listener's all-time ranking from a web music service
 through headless Chromium, fetches the lyric of every ranked song and keeps
 both in a local SQLite store. From the stored lyrics or artist names it
 builds a word cloud in a chosen shape and font, with its own Chinese word
 segmenter and keyword extractor, and shows it at full size in a viewer.
 .
 Each user's data and settings live in their home folder.
CONTROL
(cd "$stage" && find usr -type f -printf '%P\n' | LC_ALL=C sort | sed 's|^|usr/|' | xargs md5sum) \
    > "$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

rm -f "$build"/songloom_*.deb
deb=$build/songloom_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "make_deb: $deb"
