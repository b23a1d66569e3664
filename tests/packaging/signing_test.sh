#!/usr/bin/env bash
# The packages signed: a throwaway certificate made here with openssl (none is kept anywhere),
# then scripts/windows-package with SIGN_PFX and SIGN_PASS_FILE. The program (as the zip holds
# it), the setup and the MSI carry a signature by that certificate, which osslsigncode verifies
# against it; an unsigned build carries none. A password file that does not open the key makes
# the packaging fail rather than make unsigned packages.
#
# Usage: signing_test.sh BUILD_DIR (a Windows build tree)
set -euo pipefail

build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
label=signing
fail() {
  echo "$label: FAIL: $*" >&2
  exit 1
}
for tool in openssl osslsigncode makensis wixl unzip; do
  command -v "$tool" > /dev/null || { echo "$label: $tool missing; skipped" >&2; exit 77; }
done
[ -f "$build/src/app/velunor.exe" ] || { echo "$label: not built; skipped" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Velunor test signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
printf 'test-password' > "$work/pass"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passout file:"$work/pass" \
  -out "$work/signer.pfx"

SIGN_PFX=$work/signer.pfx SIGN_PASS_FILE=$work/pass \
  "$root/scripts/windows-package" "$build" --out "$work/out" > "$work/package.log" 2>&1 ||
  fail "signed packaging failed: $(cat "$work/package.log")"
unzip -q "$work/out/velunor-$version-portable.zip" -d "$work/zip"

verify() {
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" > "$work/verify.log" 2>&1
}
for file in "$work/zip/Velunor/velunor.exe" "$work/out/velunor-$version-setup.exe" \
  "$work/out/velunor-$version.msi"; do
  verify "$file" || fail "${file##*/}: $(tail -5 "$work/verify.log")"
  grep -q 'Velunor test signer' "$work/verify.log" || fail "${file##*/}: signed by someone else"
done
# The build's own program is left as it was: unsigned.
! verify "$build/src/app/velunor.exe" || fail "the build's velunor.exe was signed in place"

printf 'wrong' > "$work/wrong"
if SIGN_PFX=$work/signer.pfx SIGN_PASS_FILE=$work/wrong \
  "$root/scripts/windows-package" "$build" --out "$work/wrong-out" > /dev/null 2>&1; then
  fail "packaging with a wrong password succeeded"
fi
echo "$label: ok"
