#!/usr/bin/env bash
# The setup and the MSI installed, updated and removed under Wine, in a fresh prefix of their own
# (one for every step, as one user's Windows), as on a Chinese Windows, on a private display:
#
#   setup: an older setup installs quietly: program, licence, uninstaller, Start-menu shortcut and
#     uninstall entry are there, start at login is not. An older copy's data.db is put in the
#     program folder; the program, started through the shortcut, reads it. The current setup
#     then installs over the running program: it closes it (the program saves on its way out, into
#     %LOCALAPPDATA%\Velunor), replaces it and keeps every item; the old file stays untouched.
#     The quiet uninstall string removes program, shortcut and entry, keeps the data, and keeps
#     the program folder, which still holds the old file. Without it, a reinstall with start at
#     login reads the same items, and its uninstall removes the folder and the start at login.
#   MSI: an older MSI installs quietly (shortcut, entry, no start at login), the current one
#     replaces it (one entry, the new program) with start at login asked for, the older one is
#     then refused, and the uninstall removes program, shortcut, entry, start at login and the
#     empty folder; the data stays.
# The times of the installs and updates are written to the log.
#
# Usage: wine_install_test.sh BUILD_DIR (a Windows build tree)
set -euo pipefail

build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
label=wine.install
work=$(mktemp -d)
# shellcheck source=tests/e2e/session.sh
source "$root/tests/e2e/session.sh"
require Xvfb openbox xdotool wine makensis wixl sqlite3
exe=$build/src/app/velunor.exe
[ -f "$exe" ] || { echo "$label: $exe not built; skipped" >&2; exit 77; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
old_version=0.6

trap 'status=$?; trap - EXIT; wineserver -k 2> /dev/null || true; session_cleanup 3; finish_work "$status" logs' EXIT

now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
timed() {  # timed WHAT COMMAND...: runs the command, logs how long it took; its status is ours
  local what=$1 start status=0
  shift
  start=$(now)
  "$@" || status=$?
  echo "$label: $what: $(took "$start") s"
  return "$status"
}

start=$(now)
"$root/scripts/windows-package" "$build" --out "$work/new" > "$work/package.log" 2>&1 ||
  fail "packaging failed: $(cat "$work/package.log")"
"$root/scripts/windows-package" "$build" --version "$old_version" --out "$work/old" \
  >> "$work/package.log" 2>&1 || fail "packaging failed: $(cat "$work/package.log")"
echo "$label: two versions packaged in $(took "$start") s"
setup_new=$work/new/velunor-$version-setup.exe
setup_old=$work/old/velunor-$old_version-setup.exe
msi_new=$work/new/velunor-$version.msi
msi_old=$work/old/velunor-$old_version.msi

private_display 1280 800 --wm || fail "the display did not start: $(cat "$work/display.log")"
eval "$("$root/scripts/wine-run" "$build" --display --env)" 2> /dev/null
export WINEPREFIX=$work/prefix
start=$(now)
# The server kept running for all the steps, as on a desktop.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot --init > "$work/wineboot.log" 2>&1 < /dev/null || fail "wineboot: $(cat "$work/wineboot.log")"
echo "$label: fresh prefix made in $(took "$start") s"

user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -1)
user_dir=${user_dir%/AppData/Local}
local_dir=$user_dir/AppData/Local
program=$local_dir/Programs/Velunor
data=$local_dir/Velunor
shortcut=$user_dir/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Velunor.lnk
win_program='C:\users\'"${user_dir##*/}"'\AppData\Local\Programs\Velunor'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# reg_value KEY NAME: a value from the registry, empty when there is none.
reg_value() {
  { wine reg query "$1" /v "$2" 2> /dev/null || true; } | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
running() {
  [ -n "$(xdotool search --classname '^velunor\.exe$' 2> /dev/null)" ]
}
# start_from_shortcut: the program as the Start menu starts it, its panel up.
start_from_shortcut() {
  wine start "C:\\users\\${user_dir##*/}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velunor.lnk" \
    >> "$work/start.log" 2>&1 < /dev/null
  poll 60 running || fail "the program did not start from the shortcut"
}
# check_installed WHAT VERSION: the program of that version (its bytes: the build's for the
# current one), licence, shortcut; no start at login unless AUTOSTART=1.
check_installed() {
  [ -f "$program/velunor.exe" ] && [ -f "$program/LICENCE.txt" ] || fail "$1: files missing"
  [ -f "$shortcut" ] || fail "$1: no Start-menu shortcut"
  if [ "$2" = "$version" ]; then
    cmp -s "$exe" "$program/velunor.exe" || fail "$1: the installed program is not the new one"
  fi
  local run
  run=$(reg_value "$run_key" Velunor)
  if [ "${AUTOSTART:-0}" = 1 ]; then
    [ "$run" = "\"$win_program\\velunor.exe\"" ] || fail "$1: start at login is '$run'"
  else
    [ -z "$run" ] || fail "$1: start at login is on: $run"
  fi
}
# check_removed WHAT: program, shortcut and start at login gone; the data kept.
check_removed() {
  [ ! -e "$program/velunor.exe" ] && [ ! -e "$program/LICENCE.txt" ] &&
    [ ! -e "$program/uninstall.exe" ] || fail "$1: files left: $(ls "$program")"
  [ ! -e "$shortcut" ] || fail "$1: the shortcut is left"
  [ -z "$(reg_value "$run_key" Velunor)" ] || fail "$1: start at login is left"
  [ "$(names "$data/data.db" 未完成)" = "$pending" ] &&
    [ "$(names "$data/data.db" 已完成)" = "$completed" ] || fail "$1: the data changed"
}

# --- the setup ---------------------------------------------------------------------------------
timed "setup install" wine "$setup_old" /S || fail "the older setup failed"
check_installed "setup install" "$old_version"
[ -f "$program/uninstall.exe" ] || fail "no uninstaller"
key="$uninstall_key\\Velunor"
for field in "DisplayName=Velunor" "DisplayVersion=$old_version" "Publisher=Velunor developers" \
  "DisplayIcon=$win_program\\velunor.exe,0" "InstallLocation=$win_program" \
  "QuietUninstallString=\"$win_program\\uninstall.exe\" /S"; do
  got=$(reg_value "$key" "${field%%=*}")
  [ "$got" = "${field#*=}" ] || fail "uninstall entry ${field%%=*} is '$got', not '${field#*=}'"
done
size=$(reg_value "$key" EstimatedSize)
(($(printf '%d' "$size") >= 500)) || fail "the uninstall entry's size is $size KiB"

# An older copy kept its lists beside itself.
make_data_db "$program/data.db"
sqlite3 "$program/data.db" "INSERT INTO [未完成] ([名称], [time], [备注]) VALUES
  ('交报告', '2030年1月2日9时', '第一版'), ('续签', '2031年6月30日17时30分', '');
  INSERT INTO [已完成] ([名称], [time], [备注]) VALUES ('体检', '2024年3月1日8时', 'ok');"
cp "$program/data.db" "$work/old-data.db"
pending=$(names "$program/data.db" 未完成)
completed=$(names "$program/data.db" 已完成)
start_from_shortcut
[ ! -e "$data/data.db" ] || fail "the data file was written before any change or exit"

timed "setup update over the running program" wine "$setup_new" /S || fail "the update failed"
! running || fail "the update left the program running"
check_installed "setup update" "$version"
[ "$(reg_value "$key" DisplayVersion)" = "$version" ] || fail "the entry's version is not $version"
[ -f "$data/data.db" ] || fail "the closed program saved no data.db in %LOCALAPPDATA%\\Velunor"
[ "$(names "$data/data.db" 未完成)" = "$pending" ] &&
  [ "$(names "$data/data.db" 已完成)" = "$completed" ] || fail "items lost in the update"
cmp -s "$program/data.db" "$work/old-data.db" || fail "the old data.db was changed"

start_from_shortcut
quiet=$(reg_value "$key" QuietUninstallString)
uninstaller=${quiet%\" /S}
uninstaller=${uninstaller#\"}
wine "$uninstaller" /S || fail "the uninstaller failed"
# It runs on from a copy of itself in the temporary folder.
poll 60 test ! -e "$program/uninstall.exe" || fail "the uninstaller did not finish"
poll 30 sh -c "! wine reg query '$key' > /dev/null 2>&1" || fail "the uninstall entry is left"
! running || fail "the uninstall left the program running"
check_removed "setup uninstall"
[ "$(ls "$program")" = data.db ] || fail "the program folder holds: $(ls "$program")"

# The user takes the old file away; a reinstall with start at login finds the same items.
rm "$program/data.db"
AUTOSTART=1 timed "setup reinstall" wine "$setup_new" /S /AUTOSTART || fail "the reinstall failed"
AUTOSTART=1 check_installed "setup reinstall" "$version"
start_from_shortcut
wine "$win_program\\uninstall.exe" /S || fail "the uninstaller failed"
poll 60 test ! -e "$program" || fail "the empty program folder is left: $(ls "$program")"
check_removed "setup uninstall after reinstall"
cp "$data/data.db" "$work/kept-data.db"

# --- the MSI -----------------------------------------------------------------------------------
# The MSI's uninstall entries, named by its product code: Windows lists a per-user install's
# entry for that user alone, Wine writes it under HKLM; either is taken.
msi_keys() {
  local hive
  for hive in HKCU HKLM; do
    { wine reg query "${uninstall_key/HKCU/$hive}" 2> /dev/null || true; } | tr -d '\r' |
      grep '\\{' || true
  done
}
msi_entries() {
  msi_keys | grep -c . || true
}
timed "MSI install" wine msiexec /i "$msi_old" /qn || fail "the older MSI failed"
check_installed "MSI install" "$old_version"
[ "$(msi_entries)" = 1 ] || fail "$(msi_entries) MSI uninstall entries after the install"
msi_key=$(msi_keys)
[ "$(reg_value "$msi_key" DisplayVersion)" = "$old_version.0" ] ||
  fail "the MSI entry's version is '$(reg_value "$msi_key" DisplayVersion)'"

AUTOSTART=1 timed "MSI update" wine msiexec /i "$msi_new" /qn ADDLOCAL=Main,Autostart ||
  fail "the MSI update failed"
AUTOSTART=1 check_installed "MSI update" "$version"
[ "$(msi_entries)" = 1 ] || fail "$(msi_entries) MSI uninstall entries after the update"
msi_key=$(msi_keys)
[ "$(reg_value "$msi_key" DisplayVersion)" = "$version.0" ] || fail "the update kept the old entry"
[ "$(reg_value "$msi_key" InstallLocation)" = "$win_program\\" ] ||
  fail "the MSI entry's location is '$(reg_value "$msi_key" InstallLocation)'"

if wine msiexec /i "$msi_old" /qn > "$work/downgrade.log" 2>&1; then
  fail "the older MSI installed over the newer one"
fi
AUTOSTART=1 check_installed "MSI downgrade refused" "$version"

timed "MSI uninstall" wine msiexec /x "$msi_new" /qn || fail "the MSI uninstall failed"
check_removed "MSI uninstall"
[ "$(msi_entries)" = 0 ] || fail "the MSI uninstall entry is left"
[ ! -e "$program" ] || fail "the empty program folder is left after the MSI"
cmp -s "$data/data.db" "$work/kept-data.db" || fail "the data changed"
echo "$label: ok"
