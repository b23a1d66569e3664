#!/usr/bin/env bash
# The Debian package, made from the build tree by cpack as `make deb` makes it, then installed
# into this machine as a user installs it:
#   - its control fields and its exact file list; the program in it stripped, its debug symbols
#     in the -dbgsym package under the program's build id; lintian finds no error; the desktop
#     entry and the AppStream metadata validate;
#   - `apt-get install ./velunor_...deb` puts /usr/bin/velunor in place, which shows its panel on
#     a display and, ended with SIGTERM, saves the lists it read into the per-user data directory
#     (nothing beside /usr/bin);
#   - `apt-get purge` leaves no file of the package behind.
#
# It changes the machine (/usr/bin, /usr/share), so it needs root, as CI runs it, and is skipped
# otherwise; it is skipped too when a velunor package or /usr/bin/velunor is already there, which
# it must not replace. The package is removed on every way out, failure included; a run killed
# outright leaves a mark under /var/lib from which the next run removes it first.
#
# Usage: package_test.sh BUILD_DIR
# Exit status 0: passed; 77: skipped; anything else: failed. The logs are kept when it fails, or
# always with VELUNOR_E2E_KEEP set.
set -euo pipefail

build_dir=$(realpath "$1")
label=package_test
mark=/var/lib/velunor-package-test.installed
here=$(dirname "$0")

skip() {
  echo "$label: skipped: $*" >&2
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "installing the package into this machine needs root (CI runs as root)"

work=$(mktemp -d)
# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"

installed() {
  dpkg-query -W -f='${Status}' velunor 2> /dev/null | grep -q 'install ok installed'
}
known() {  # installed or with configuration files left: dpkg still knows it
  dpkg-query -W -f='${Status}' velunor 2> /dev/null | grep -qv 'not-installed'
}
apt_get() {  # apt-get waiting for the package database while another apt or dpkg holds it
  DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=300 "$@"
}
purge() {
  apt_get purge velunor > "$work/purge.log" 2>&1
}

# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  local status=$?
  trap - EXIT
  session_cleanup 10
  if [ -e "$mark" ]; then
    if known && ! purge; then
      echo "$label: could not remove the package: $(cat "$work/purge.log")" >&2
      status=1
    else
      rm -f "$mark"
    fi
  fi
  finish_work "$status" logs
  exit "$status"
}
trap cleanup EXIT
require cpack dpkg-deb dpkg-query apt-get file readelf lintian appstreamcli \
  desktop-file-validate flock Xvfb openbox trayer xdotool xdpyinfo xprop sqlite3 setsid

# One run at a time on this machine, whichever tree it comes from.
exec 9> /run/lock/velunor-package-test.lock
flock -w 600 9 || fail "another run of this test holds /run/lock/velunor-package-test.lock"

if [ -e "$mark" ] && known; then
  echo "$label: removing the package a killed run left installed" >&2
  purge || fail "could not remove the package left installed: $(cat "$work/purge.log")"
  rm -f "$mark"
fi
if known; then
  skip "a velunor package is installed on this machine; this test would replace it"
fi
if [ -e /usr/bin/velunor ]; then
  skip "/usr/bin/velunor exists (installed by hand?); this test would replace it"
fi

# ---- the package ----
mkdir "$work/pkg"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb="$work/pkg/velunor_0.7-1_$arch.deb"
ddeb="$work/pkg/velunor-dbgsym_0.7-1_$arch.ddeb"
[ -f "$deb" ] || fail "no package $(basename "$deb"): $(ls "$work/pkg")"
[ -f "$ddeb" ] || fail "no debug symbol package $(basename "$ddeb")"

# field NAME: one control field of the package.
field() {
  dpkg-deb -f "$deb" "$1"
}
# Each row: a field and an extended regular expression its whole value must match.
while IFS='|' read -r name pattern; do
  value=$(field "$name")
  [[ $value =~ ^($pattern)$ ]] || fail "control field $name is '$value', expected /$pattern/"
done <<EOF
Package|velunor
Version|0.7-1
Architecture|$arch
Section|utils
Priority|optional
Maintainer|[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>
EOF
depends=$(field Depends)
# dpkg-shlibdeps' work: the libraries the program links, with versions; and the two named ones.
for need in 'libc6 \(>= [^)]+\)' 'libqt6widgets6 \(>= [^)]+\)' 'libqt6gui6 \(>= [^)]+\)' \
  'libqt6core6 \(>= [^)]+\)' 'libsqlite3-0 \(>= [^)]+\)' 'libstdc\+\+6 \(>= [^)]+\)' \
  fonts-noto-cjk qt6-qpa-plugins; do
  [[ ", $depends, " =~ ", "$need", " ]] || fail "Depends lacks $need: $depends"
done
tray='(^|\| )trayer( \||$)'
[[ $(field Recommends) =~ $tray ]] || fail "Recommends offers no tray: $(field Recommends)"
description=$(field Description)
[ "$(head -n 1 <<< "$description")" = "countdown reminder clock in the corner of the screen" ] ||
  fail "the synopsis is '$(head -n 1 <<< "$description")'"
grep -q 'Velunor keeps' <<< "$description" || fail "the description has no English paragraph"
grep -q '倒计时提醒' <<< "$description" || fail "the description has no Chinese paragraph"

# Exactly these files, and no others (directories aside).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|' | sort > "$work/files"
{
  echo /usr/bin/velunor
  echo /usr/share/applications/velunor.desktop
  echo /usr/share/doc/velunor/changelog.Debian.gz
  echo /usr/share/doc/velunor/copyright
  for size in 16 22 24 32 48 64 128 256; do
    echo "/usr/share/icons/hicolor/${size}x$size/apps/velunor.png"
  done
  echo /usr/share/icons/hicolor/scalable/apps/velunor.svg
  echo /usr/share/man/man1/velunor.1.gz
  echo /usr/share/metainfo/org.example.velunor.metainfo.xml
} | sort > "$work/files.expected"
diff "$work/files.expected" "$work/files" > "$work/files.diff" ||
  fail "the package's files differ from the expected (< expected, > packaged): $(cat "$work/files.diff")"

# The program stripped, linked to its debug symbols, which the -dbgsym package holds under the
# program's build id.
dpkg-deb -x "$deb" "$work/tree"
dpkg-deb -x "$ddeb" "$work/dbgsym"
exe="$work/tree/usr/bin/velunor"
file -b "$exe" | grep -q ', stripped' || fail "the packaged program is not stripped: $(file -b "$exe")"
readelf -S "$exe" | grep -q '\.gnu_debuglink' || fail "the packaged program has no debug link"
build_id=$(readelf -n "$exe" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[ -n "$build_id" ] || fail "the packaged program has no build id"
symbols="$work/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
[ -f "$symbols" ] || fail "the debug symbols are not under the build id $build_id"
readelf -S "$symbols" 2> /dev/null | grep -q '\.debug_info' || fail "$symbols holds no debug information"
[ "$(dpkg-deb -f "$ddeb" Depends)" = "velunor (= 0.7-1)" ] ||
  fail "velunor-dbgsym depends on '$(dpkg-deb -f "$ddeb" Depends)'"

# No error from lintian (its warnings are printed for the log). Status 1 means errors, 2 that
# lintian itself failed.
lintian_status=0
lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || lintian_status=$?
cat "$work/lintian.log"
[ "$lintian_status" -le 1 ] || fail "lintian failed (status $lintian_status)"
if grep -q '^E: ' "$work/lintian.log"; then
  fail "lintian reports errors: $(grep '^E: ' "$work/lintian.log")"
fi

appstreamcli validate --no-net \
  "$work/tree/usr/share/metainfo/org.example.velunor.metainfo.xml" > "$work/appstream.log" 2>&1 ||
  fail "the AppStream metadata does not validate: $(cat "$work/appstream.log")"
desktop-file-validate "$work/tree/usr/share/applications/velunor.desktop" ||
  fail "the desktop entry does not validate"

# ---- installed ----
# apt reads the file as its own unprivileged user.
chmod a+rx "$work" "$work/pkg"
chmod a+r "$deb"
: > "$mark"
apt_get install "$deb" > "$work/install.log" 2>&1 ||
  fail "apt-get install failed: $(tail -n 20 "$work/install.log")"
installed || fail "apt-get install left the package not installed"
dpkg-query -L velunor | sort > "$work/installed"
while IFS= read -r path; do
  [ -f "$path" ] || fail "$path of the package is not installed"
done < "$work/files"
cmp -s "$exe" /usr/bin/velunor || fail "/usr/bin/velunor is not the packaged program"

# The installed program on a display, as a user: its data lives in the user's data directory,
# which holds an item saved earlier.
home="$work/home"
data_dir="$home/.local/share/velunor"
mkdir -p "$data_dir"
make_data_db "$data_dir/data.db"
sqlite3 "$data_dir/data.db" \
  "INSERT INTO [未完成] ([名称], [time], [备注]) VALUES ('年会', '2030年1月18日19时', '带礼物');"
start_desktop 1920 1080
(cd "$work" && HOME="$home" XDG_DATA_HOME='' exec setsid /usr/bin/velunor) \
  > "$work/program.log" 2>&1 &
app_pid=$!
poll 20 panel_window || fail "the installed program showed no panel ($(server_state))"
[ -e /usr/bin/data.db ] && fail "the installed program made /usr/bin/data.db"
kill -TERM "$app_pid"
poll 10 eval '! kill -0 "$app_pid"' || fail "the installed program did not end on SIGTERM"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"
saved=$(sqlite3 -readonly "$data_dir/data.db" "SELECT [名称] || '|' || [备注] FROM [未完成];") ||
  fail "the saved data.db does not open"
[ "$saved" = "年会|带礼物" ] || fail "the per-user data.db holds '$saved' after the save"
[ -e /usr/bin/data.db ] && fail "the installed program saved to /usr/bin/data.db"

# ---- removed ----
purge || fail "apt-get purge failed: $(tail -n 20 "$work/purge.log")"
rm -f "$mark"
known && fail "dpkg still knows the package after apt-get purge"
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A directory may stay when other packages own it or put files in it.
  if [ -d "$path" ] && { [ -n "$(ls -A "$path")" ] || dpkg-query -S "$path" > /dev/null 2>&1; }; then
    continue
  fi
  left+=("$path")
done < "$work/installed"
[ ${#left[@]} -eq 0 ] || fail "left after apt-get purge: ${left[*]}"

echo "$label: passed"
