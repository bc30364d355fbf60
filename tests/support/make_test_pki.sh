#!/usr/bin/env bash
# Makes a throwaway PKI for the signing tests in the directory $1:
#   root.pem                  the trust anchor (root CA)
#   chain.pem                 the intermediate CA that issued the signers
#   <name>.key, <name>.pem    a signer's key and certificate, for
#     rsa         RSA 2048, digital signature and non-repudiation
#     ec          ECDSA P-256, digital signature
#     expired     valid 2020-2021 only
#     notyet      valid from 2090 on
#     nokeyusage  key usage without digital signature or non-repudiation
#     other       a key of no certificate (rsa.pem with other.key do not match)
#   <name>.p12                PKCS#12 of key, certificate and chain, under the
#                             password in $KELVARION_TEST_PASSWORD
#   tsa.key, tsa.pem, tsa.cnf a time-stamp authority for `openssl ts -reply`
# Passwords go to openssl through the environment, never as arguments.
set -euo pipefail
dir=$1
: "${KELVARION_TEST_PASSWORD:?the PKCS#12 password}"
mkdir -p "$dir"
cd "$dir"
mkdir -p db
: >db/index.txt
echo 1000 >db/serial
cat >ca.cnf <<CNF
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = $dir
database = \$dir/db/index.txt
serial = \$dir/db/serial
new_certs_dir = \$dir/db
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
email_in_dn = no
[ anything ]
commonName = supplied
organizationName = optional
countryName = optional
[ root_ext ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ intermediate_ext ]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ signer_ext ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ nokeyusage_ext ]
basicConstraints = CA:false
keyUsage = critical, keyEncipherment
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ tsa_ext ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
q() { "$@" >/dev/null 2>&1 || { echo "failed: $1 $2" >&2; "$@" >&2; exit 1; }; }

rsa_key() { q openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1"; }
ec_key() { q openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
# issue NAME SUBJECT ISSUER EXTENSION [START END]
issue() {
  local name=$1 subject=$2 issuer=$3 ext=$4 dates=()
  if [ $# -ge 6 ]; then dates=(-startdate "$5" -enddate "$6"); else dates=(-days 3650); fi
  q openssl req -new -utf8 -key "$name.key" -subj "$subject" -out "$name.csr"
  if [ "$issuer" = self ]; then
    q openssl ca -batch -config ca.cnf -selfsign -keyfile "$name.key" -in "$name.csr" -out "$name.pem" \
      -extensions "$ext" -notext "${dates[@]}"
  else
    q openssl ca -batch -config ca.cnf -cert "$issuer.pem" -keyfile "$issuer.key" -in "$name.csr" \
      -out "$name.pem" -extensions "$ext" -notext "${dates[@]}"
  fi
  rm -f "$name.csr"
}

rsa_key root.key
issue root "/CN=Kelvarion Test Root CA/O=Kelvarion Tests" self root_ext
rsa_key intermediate.key
issue intermediate "/CN=Kelvarion Test Signing CA/O=Kelvarion Tests" root intermediate_ext
cp intermediate.pem chain.pem

rsa_key rsa.key
issue rsa "/CN=北京星河科技有限公司/O=Kelvarion Tests/C=CN" intermediate signer_ext
ec_key ec.key
issue ec "/CN=张三/O=Kelvarion Tests/C=CN" intermediate signer_ext
ec_key expired.key
issue expired "/CN=Expired Signer/O=Kelvarion Tests" intermediate signer_ext 20200101000000Z 20210101000000Z
ec_key notyet.key
issue notyet "/CN=Future Signer/O=Kelvarion Tests" intermediate signer_ext 20900101000000Z 20910101000000Z
ec_key nokeyusage.key
issue nokeyusage "/CN=Encryption Only/O=Kelvarion Tests" intermediate nokeyusage_ext
rsa_key other.key
rsa_key tsa.key
issue tsa "/CN=Kelvarion Test TSA/O=Kelvarion Tests" intermediate tsa_ext

for name in rsa ec expired notyet nokeyusage; do
  q openssl pkcs12 -export -name "$name" -inkey "$name.key" -in "$name.pem" -certfile chain.pem -out "$name.p12" \
    -passout env:KELVARION_TEST_PASSWORD -keypbe AES-256-CBC -certpbe AES-256-CBC -macalg sha256
done

echo 01 >db/tsaserial
cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
dir = $dir
serial = \$dir/db/tsaserial
crypto_device = builtin
signer_cert = \$dir/tsa.pem
certs = \$dir/chain.pem
signer_key = \$dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.5
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF

# An NSS database holding the RSA signer, for `pdfsig -add-signature -nssdir
# sql:$dir/nss -nick rsa` (the database has no password of its own).
mkdir -p nss
q certutil -N -d sql:"$dir/nss" --empty-password
printf '%s\n' "$KELVARION_TEST_PASSWORD" >nss/p12-password
q pk12util -i rsa.p12 -d sql:"$dir/nss" -w nss/p12-password
rm -f nss/p12-password
