#!/usr/bin/env bash
# What a screen reader finds, read over AT-SPI on an accessibility bus of the test's own:
#   - the list is named after the list it shows ("当前目标", then "已完成记录"), and the shown
#     list's tab is a page tab that says it is selected, the other one not;
#   - the panel is a frame named by its caption; the edit window is a dialog named by its panel's
#     caption (the form's, the help panel's), and each of its inputs by its own caption:
#     项目名, 到期时间, 时, 分, 秒, 备注.
#
# Usage: accessibility_test.sh PROGRAM
# Exit status 0: passed; 77: a tool is missing (reported as skipped); anything else: failed.
# The logs are kept when it fails, or always with VELUNOR_E2E_KEEP set.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
label=accessibility_test

work=$(mktemp -d)
# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"

require Xvfb openbox xdotool xdpyinfo xprop import convert setsid dbus-daemon
# The reader's Python binding is Debian's, for Debian's own interpreter.
atspi_python=/usr/bin/python3
if ! "$atspi_python" -c 'import pyatspi' 2> /dev/null; then
  echo "$label: python3-pyatspi is missing; scripts/install-deps installs it" >&2
  exit 77
fi

start=20

clean_up_on_exit "$start" logs

start_wm "$screen_w" "$screen_h"

# The accessibility bus and its registry start from the session bus on demand.
start_session_bus

copy_program "$program"
make_data_db "$app_dir/data.db"
sqlite3 "$app_dir/data.db" "INSERT INTO [已完成] ([名称], [time], [备注]) VALUES ('旧事', '2020年2月29日8时', '');"
# As a desktop with a screen reader running tells its programs through the bus.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8 XDG_DATA_HOME="$work/data" \
  XDG_RUNTIME_DIR="$work/runtime" "$app_dir/velunor" > "$work/velunor.log" 2>&1 &
app_pid=$!
poll "$start" panel_window || fail "the panel did not appear"

# tree_has LINE...: the program's accessibility tree (depth, role, name, "selected") holds every
# line given, without the depth.
tree_has() {
  "$atspi_python" "$here/accessible_tree.py" velunor 2> "$work/tree.err" | cut -f2- > "$work/tree.txt"
  local line
  for line in "$@"; do
    grep -qxF "$line" "$work/tree.txt" || return 1
  done
}
tab=$'page tab\t'
# The panel is the program's window, a frame named by its caption.
panel_caption=$(xprop -id "$(panel_window)" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p')
[ -n "$panel_caption" ] || fail "the panel has no caption"
poll "$start" tree_has "frame"$'\t'"$panel_caption"$'\t' ||
  fail "the panel reads: $(head -n 3 "$work/tree.txt" | tr '\n\t' '; ')"
poll "$start" tree_has "list"$'\t'"当前目标"$'\t' "${tab}当前目标"$'\t'selected "${tab}已完成记录"$'\t' ||
  fail "the pending list and its tab read: $(grep -E 'list|tab' "$work/tree.txt" | tr '\n\t' '; ')"

# The completed list, by a click on its tab.
xdotool mousemove "$((panel_x + 64 + 32))" 96
sleep 0.2
xdotool click 1
poll "$react" tree_has "list"$'\t'"已完成记录"$'\t' "${tab}当前目标"$'\t' "${tab}已完成记录"$'\t'selected ||
  fail "the completed list and its tab read: $(grep -E 'list|tab' "$work/tree.txt" | tr '\n\t' '; ')"

# The form of "新增目标", the first of the tab menu's entries ("说明" and "退出" follow: no tray).
popup "$((panel_x + 33))" 96 3 || fail "a right click on the tab opened no menu"
choose 1 3
named() {
  local name
  for name in "$@"; do
    cut -f2 "$work/tree.txt" | grep -qxF "$name" || return 1
  done
}
form_read() {
  tree_has "frame"$'\t'"$panel_caption"$'\t' "dialog"$'\t'"新 增 项 目"$'\t' &&
    named 项目名 到期时间 时 分 秒 备注
}
poll "$start" form_read ||
  fail "the form reads: $(tr '\n\t' '; ' < "$work/tree.txt")"

# The help panel, the tab menu's second entry, is a dialog named by its caption too.
xdotool key Escape
poll "$react" tree_has "frame"$'\t'"$panel_caption"$'\t' || fail "the form did not close on Esc"
popup "$((panel_x + 33))" 96 3 || fail "a right click on the tab opened no menu"
choose 2 3
poll "$start" tree_has "dialog"$'\t'"当前版本：v0.7"$'\t' ||
  fail "the help panel reads: $(tr '\n\t' '; ' < "$work/tree.txt")"

echo "$label: passed"
