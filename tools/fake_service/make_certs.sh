#!/usr/bin/env bash
# make_certs.sh DIR: a throwaway CA and a leaf for IP:127.0.0.1 that the fake
# service presents (DIR/server.pem holds leaf then CA, DIR/server.key), and a
# home folder DIR/home whose NSS database trusts that CA. Give the browser
# HOME=DIR/home: the program itself never relaxes certificate checks.
set -euo pipefail
dir=${1:?usage: make_certs.sh DIR}
mkdir -p "$dir"
cd "$dir"
# openssl's progress dots are noise; its errors still fail the script.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 \
    -subj "/CN=Songloom Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr \
    -subj "/CN=127.0.0.1" 2>/dev/null
cat > server.ext <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out leaf.pem -days 30 -extfile server.ext 2>/dev/null
cat leaf.pem ca.pem > server.pem
rm -f server.csr server.ext ca.srl
rm -rf home/.pki/nssdb
mkdir -p home/.pki/nssdb
certutil -N -d sql:home/.pki/nssdb --empty-password
certutil -A -d sql:home/.pki/nssdb -n "Songloom Test CA" -t "C,," -i ca.pem
