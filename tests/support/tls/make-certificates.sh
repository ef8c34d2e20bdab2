#!/usr/bin/env bash
# Makes the test certificate authority and the loopback server's certificate the https tests
# trust (ca.pem) and serve (server.pem, server-key.pem). Valid from 2000 for a hundred years,
# so that no clock makes them fail. Run once; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl ecparam -name prime256v1 -genkey -noout -out "$work/ca-key.pem"
openssl ecparam -name prime256v1 -genkey -noout -out server-key.pem

cat >"$work/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
dir = $work
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
default_md = sha256
policy = anything
copy_extensions = none
unique_subject = no
[anything]
commonName = supplied
[req]
distinguished_name = dn
prompt = no
[dn]
CN = Parloo test authority
[authority]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
authorityKeyIdentifier = keyid
CNF
touch "$work/index.txt"
echo 01 >"$work/serial"

openssl req -new -key "$work/ca-key.pem" -config "$work/ca.cnf" -out "$work/ca.csr"
openssl ca -batch -selfsign -config "$work/ca.cnf" -keyfile "$work/ca-key.pem" \
  -startdate 20000101000000Z -enddate 20991231235959Z -extensions authority \
  -in "$work/ca.csr" -out "$work/ca-full.pem" 2>/dev/null
openssl x509 -in "$work/ca-full.pem" -out ca.pem

openssl req -new -key server-key.pem -subj "/CN=127.0.0.1" -out "$work/server.csr"
openssl ca -batch -config "$work/ca.cnf" -cert ca.pem -keyfile "$work/ca-key.pem" \
  -startdate 20000101000000Z -enddate 20991231235959Z -extensions server \
  -in "$work/server.csr" -out "$work/server-full.pem" 2>/dev/null
openssl x509 -in "$work/server-full.pem" -out server.pem
