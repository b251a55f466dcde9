#!/bin/sh
# Regenerates the sandbox test certificates (test material only: the keys never ship).
#   ca.pem / ca.key            sandbox CA (its certificate is the platform's extra trust anchor)
#   server.pem / server.key    sandbox host names, localhost and 127.0.0.1, issued by the CA
#   wrong-host.pem / .key      issued by the CA for a host the sandbox never uses
#   untrusted.pem / .key       the sandbox names, issued by a CA nobody trusts (rogue-ca.*)
#   expired.pem / .key         the sandbox names, issued by the CA, validity over in 2020
#   no-san.pem / .key          issued by the CA with the common name localhost and no
#                              subject-alt-name at all
# With names as arguments only those leaves are made again, under the CA as it stands.
set -eu
cd "$(dirname "$0")"
days=7300
names="DNS:*.sandbox.qvpay.test,DNS:sandbox.qvpay.test,DNS:localhost,IP:127.0.0.1"

ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days $days \
    -subj "/O=QVPay Sandbox/CN=$2" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

leaf() { # name issuer subject-alt-names (empty: none) [start end]; CN=<name> unless $cn is set
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/O=QVPay Sandbox/CN=${cn:-$1}" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' > "$1.ext"
  if [ -n "$3" ]; then printf 'subjectAltName=%s\n' "$3" >> "$1.ext"; fi
  if [ $# -ge 5 ]; then
    # openssl x509 cannot back-date, so a throw-away "ca" database signs the expired one.
    tmp=$(mktemp -d)
    : > "$tmp/index"; echo 01 > "$tmp/serial"
    printf '[ca]\ndefault_ca=c\n[c]\ndatabase=%s/index\nserial=%s/serial\nnew_certs_dir=%s\ndefault_md=sha256\npolicy=p\n[p]\n' "$tmp" "$tmp" "$tmp" > "$tmp/ca.cnf"
    openssl ca -batch -config "$tmp/ca.cnf" -cert "$2.pem" -keyfile "$2.key" -in "$1.csr" -out "$1.pem" \
      -startdate "$4" -enddate "$5" -extfile "$1.ext" -notext 2>/dev/null
    rm -rf "$tmp"
  else
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" \
      -days $days -sha256 -extfile "$1.ext" 2>/dev/null
  fi
  rm -f "$1.csr" "$1.ext" "$2.srl"
}

wanted() { [ -z "$only" ] || case " $only " in *" $1 "*) true ;; *) false ;; esac; }
only="$*"
if [ -z "$only" ]; then
  ca ca "QVPay Sandbox CA"
  ca rogue-ca "Untrusted Test CA"
fi
if wanted server; then leaf server ca "$names"; fi
if wanted wrong-host; then leaf wrong-host ca "DNS:elsewhere.invalid"; fi
if wanted untrusted; then leaf untrusted rogue-ca "$names"; fi
if wanted expired; then leaf expired ca "$names" 20190101000000Z 20200101000000Z; fi
if wanted no-san; then cn=localhost leaf no-san ca ""; fi
