#!/usr/bin/env bash
# `cmake --install` of a build, staged under a fresh DESTDIR: the program, a valid desktop entry,
# the icons, valid AppStream metadata and the manual page land in the freedesktop.org and FHS
# places, and nothing else is installed. Then scripts/uninstall (`make uninstall`) removes, from
# the install manifest, exactly those files: the staging tree keeps a file another program put
# there.
#
# Usage: install_test.sh BUILD_DIR PROGRAM PREFIX BINDIR DATADIR UNINSTALL
#   PROGRAM: the built executable; PREFIX: the configured install prefix; BINDIR and DATADIR:
#   the configured bin and data directories relative to it; UNINSTALL: scripts/uninstall.
# Exit status 0: passed; anything else: failed.
set -euo pipefail

build_dir=$1
program=$2
prefix=$3
bindir=$4
datadir=$5
uninstall=$6
label=install_test

stage=$(mktemp -d)
trap 'rm -rf "$stage" "$stage.log" "$stage.manifest"' EXIT

fail() {
  echo "$label: FAIL: $*" >&2
  exit 1
}

DESTDIR="$stage" cmake --install "$build_dir" > "$stage.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$stage.log")"
rm -f "$stage.log"
# What `make install` keeps for `make uninstall`: the manifest lists the paths under the prefix,
# without DESTDIR, which is put in front.
sed "s|^|$stage|" "$build_dir/install_manifest.txt" > "$stage.manifest"
root="$stage$prefix"

# The program itself, executable.
[ -x "$root/$bindir/velunor" ] || fail "no executable $prefix/$bindir/velunor"
cmp -s "$program" "$root/$bindir/velunor" || fail "the installed program is not the built one"

# The desktop entry starts the installed program by name and shows its icon.
entry="$root/$datadir/applications/velunor.desktop"
[ -f "$entry" ] || fail "no desktop entry $prefix/$datadir/applications/velunor.desktop"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$entry" || fail "the desktop entry does not validate"
fi
for line in '[Desktop Entry]' 'Type=Application' 'Name=Velunor' 'Exec=velunor' 'Icon=velunor' \
  'Categories=Utility;'; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks the line $line"
done

# png_size FILE: WIDTHxHEIGHT from the PNG's header, or nothing when it is not a PNG.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  echo "${w}x$h"
}

# The icon at every size desktops ask for, each a PNG of its directory's size, and scalable.
icons="$root/$datadir/icons/hicolor"
for size in 16 22 24 32 48 64 128 256; do
  icon="$icons/${size}x$size/apps/velunor.png"
  [ -f "$icon" ] || fail "no icon $icon"
  [ "$(png_size "$icon")" = "${size}x$size" ] ||
    fail "$icon is not a ${size}x$size PNG (it is '$(png_size "$icon")')"
done
svg="$icons/scalable/apps/velunor.svg"
[ -f "$svg" ] || fail "no scalable icon $svg"
python3 -c 'import sys, xml.etree.ElementTree as t
root = t.parse(sys.argv[1]).getroot()
sys.exit(root.tag != "{http://www.w3.org/2000/svg}svg" or len(root) == 0)' "$svg" ||
  fail "$svg is not an SVG picture"

# The AppStream metadata names the desktop entry and validates.
metainfo="$root/$datadir/metainfo/org.example.velunor.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metadata $metainfo"
grep -qF '<launchable type="desktop-id">velunor.desktop</launchable>' "$metainfo" ||
  fail "the AppStream metadata does not name the desktop entry"
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$metainfo" > "$stage.log" 2>&1 ||
    fail "the AppStream metadata does not validate: $(cat "$stage.log")"
  rm -f "$stage.log"
fi

# The manual page, compressed, in section 1.
manpage="$root/$datadir/man/man1/velunor.1.gz"
[ -f "$manpage" ] || fail "no manual page $manpage"
[ "$(gzip -dc "$manpage" | head -n 1 | cut -d ' ' -f 1-3)" = ".TH VELUNOR 1" ] ||
  fail "$manpage is not a compressed manual page of section 1"

# Nothing else: no tests, benchmarks or libraries.
unexpected=$(cd "$stage" && find . -type f | sed 's|^\.||' | grep -v \
  -e "^$prefix/$bindir/velunor\$" \
  -e "^$prefix/$datadir/applications/velunor.desktop\$" \
  -e "^$prefix/$datadir/icons/hicolor/[0-9]*x[0-9]*/apps/velunor.png\$" \
  -e "^$prefix/$datadir/icons/hicolor/scalable/apps/velunor.svg\$" \
  -e "^$prefix/$datadir/metainfo/org.example.velunor.metainfo.xml\$" \
  -e "^$prefix/$datadir/man/man1/velunor.1.gz\$" || true)
[ -z "$unexpected" ] || fail "installed besides the program: $unexpected"

# Uninstalled: every file the manifest lists is gone, the foreign one stays, and so does the
# manifest when nothing is left to remove twice.
foreign="$root/$datadir/applications/other.desktop"
cp "$entry" "$foreign"
bash "$uninstall" "$stage.manifest" > "$stage.log" 2>&1 ||
  fail "uninstall failed: $(cat "$stage.log")"
left=$(cd "$stage" && find . -type f | sed 's|^\.||')
[ "$left" = "$prefix/$datadir/applications/other.desktop" ] ||
  fail "after uninstall the staging tree holds: ${left:-nothing}"
[ ! -e "$stage.manifest" ] || fail "uninstall kept the manifest of files it removed"
bash "$uninstall" "$stage.manifest" > /dev/null 2>&1 && fail "a second uninstall claimed to remove files"

echo "$label: passed"
