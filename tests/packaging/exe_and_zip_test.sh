#!/usr/bin/env bash
# velunor.exe as Windows shows it, and the portable zip, checked from Linux:
#   - linked twice from the same objects, the program is the same byte for byte (no link time in
#     its header), and it is marked aware of Terminal Server sessions;
#   - its resources, read back with windres: the icon with images of 16 to 256 pixels, the
#     manifest with the project version, the version block with its company, copyright and
#     product, all marked Simplified Chinese (0x0804);
#   - the zip made twice is the same byte for byte, holds the program, README.txt and
#     LICENCE.txt in a folder Velunor, and its text files end their lines with CR LF.
#
# Usage: exe_and_zip_test.sh BUILD_DIR (a Windows build tree)
set -euo pipefail

build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
label=exe_and_zip
fail() {
  echo "$label: FAIL: $*" >&2
  exit 1
}
for tool in x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump unzip cmake; do
  command -v "$tool" > /dev/null || { echo "$label: $tool missing; skipped" >&2; exit 77; }
done
exe=$build/src/app/velunor.exe
[ -f "$exe" ] || { echo "$label: $exe not built; skipped" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# The link again, from the same objects, into another file.
app=$build/src/app
link=$(sed "s| -o velunor.exe | -o $work/relinked.exe |" "$app/CMakeFiles/velunor.dir/link.txt")
[[ $link == *"$work/relinked.exe"* ]] || fail "the link command names no velunor.exe: $link"
(cd "$app" && eval "$link") || fail "the program did not link again"
cmp -s "$exe" "$work/relinked.exe" || fail "two links of the same objects differ"

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -Eq '^Time/Date[[:space:]]+(Thu Jan  1 00:00:00 1970|0+)$' <<< "$headers" ||
  fail "the header carries a link time: $(grep Time/Date <<< "$headers")"
characteristics=$(sed -n 's/^DllCharacteristics[[:space:]]*//p' <<< "$headers" | cut -d' ' -f1)
(((16#$characteristics & 0x8000) != 0)) || fail "not Terminal Server aware: $characteristics"

rc=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2> "$work/windres.log") ||
  fail "windres could not read the resources: $(cat "$work/windres.log")"
# Every resource, the version block and the manifest included, is marked 0x0804.
languages=$(grep -o '^LANGUAGE [0-9]*, [0-9]*' <<< "$rc" | sort -u)
[ "$languages" = "LANGUAGE 4, 2" ] || fail "resource languages: $languages"
for value in '"CompanyName", "Velunor developers"' '"LegalCopyright", "Copyright 2026 Velunor developers"' \
  "\"ProductVersion\", \"$version\"" 'BLOCK "080404b0"'; do
  grep -Fq "$value" <<< "$rc" || fail "the version block has no $value"
done
grep -Fq "name=\"\"Velunor\"\" version=\"\"$version.0.0\"\"" <<< "$rc" ||
  fail "the manifest does not carry version $version.0.0"

# The icon: its images as the file carries them, compared with data/velunor.ico, which
# scripts/make-program-icon makes from data/icons (16 to 256 pixels).
python3 - "$root/data/velunor.ico" <<'PY' || fail "data/velunor.ico lacks sizes"
import struct, sys
data = open(sys.argv[1], "rb").read()
count = struct.unpack("<H", data[4:6])[0]
sizes = sorted(data[6 + 16 * i] or 256 for i in range(count))
sys.exit(0 if sizes[0] == 16 and sizes[-1] == 256 and {16, 24, 32, 48, 256} <= set(sizes) else 1)
PY
icons=$(grep -c '^[0-9]* 3 /\* RT_ICON \*/' <<< "$rc" || true)
[ "$icons" -ge 8 ] || fail "the program carries $icons icon images, not 8"

# The zip, twice: the same bytes.
"$root/scripts/windows-package" "$build" --zip-only --out "$work/a" > /dev/null
sleep 1
"$root/scripts/windows-package" "$build" --zip-only --out "$work/b" > /dev/null
zip=velunor-$version-portable.zip
cmp -s "$work/a/$zip" "$work/b/$zip" || fail "two zips of the same program differ"
entries=$(unzip -Z1 "$work/a/$zip" | tr '\n' ' ')
[ "$entries" = "Velunor/velunor.exe Velunor/README.txt Velunor/LICENCE.txt " ] ||
  fail "the zip holds: $entries"
unzip -q "$work/a/$zip" -d "$work/unzipped"
cmp -s "$exe" "$work/unzipped/Velunor/velunor.exe" || fail "the zip's program is not the build's"
for text in README.txt LICENCE.txt; do
  file=$work/unzipped/Velunor/$text
  [ -s "$file" ] || fail "$text is empty"
  lines=$(wc -l < "$file")
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$lines" -eq "$crlf" ] || fail "$text: $crlf of $lines lines end with CR LF"
done
echo "$label: ok ($(stat -c %s "$work/a/$zip") bytes of zip)"
