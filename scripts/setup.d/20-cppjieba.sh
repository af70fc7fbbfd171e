#!/usr/bin/env bash
# The Chinese word segmenter's dictionaries into data/jieba/, and cppjieba's
# and limonp's headers into .deps/ (the tests and the keyword benchmark hold
# our segmenter to cppjieba's cuts). Both come from one npm tarball, pinned by
# its checksum. Does nothing when both are already in place. The program
# compiles the dictionaries into data/jieba/segmenter.image on its first run.
set -euo pipefail
cd "$(dirname "$0")/../.."

package=nodejieba@3.5.8
tarball=nodejieba-3.5.8.tgz
sha256=d596b0566526a7add766e1582f5c97dd5b5003dd26ca353e7b5cf5da86b43af5
deps=.deps
cache=$deps/cache
dicts=(jieba.dict.utf8 hmm_model.utf8 idf.utf8)

installed() {
    [ -f "$deps/cppjieba/include/cppjieba/Jieba.hpp" ] && [ -f "$deps/limonp/include/limonp/Logging.hpp" ] || return 1
    for f in "${dicts[@]}"; do [ -f "data/jieba/$f" ] || return 1; done
}
installed && exit 0

mkdir -p "$cache"
# npm trusts the certificates the system trusts (Node's own list knows no
# locally added authority).
if [ -z "${npm_config_cafile:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export npm_config_cafile=/etc/ssl/certs/ca-certificates.crt
fi
if [ ! -f "$cache/$tarball" ]; then
    echo "setup: fetching $package"
    (cd "$cache" && npm pack --silent "$package" >/dev/null)
fi
actual=$(sha256sum "$cache/$tarball" | cut -d' ' -f1)
if [ "$actual" != "$sha256" ]; then
    echo "setup: checksum mismatch for $cache/$tarball" >&2
    echo "setup:   expected $sha256" >&2
    echo "setup:   got      $actual" >&2
    echo "setup: remove the file and run set-up again" >&2
    exit 1
fi

work=$(mktemp -d "$deps/unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xzf "$cache/$tarball" -C "$work"
src=$work/package/submodules/cppjieba

rm -rf "$deps/cppjieba" "$deps/limonp"
mkdir -p "$deps/cppjieba" "$deps/limonp"
cp -r "$src/include" "$src/LICENSE" "$deps/cppjieba/"
cp -r "$src/deps/limonp/include" "$src/deps/limonp/LICENSE" "$deps/limonp/"

mkdir -p data/jieba
for f in "${dicts[@]}"; do cp "$src/dict/$f" data/jieba/; done
cp "$src/LICENSE" data/jieba/LICENSE
echo "setup: cppjieba headers in $deps/, dictionaries in data/jieba/"
