#!/usr/bin/env bash
# The item commands of velunor.exe under Wine, used as a user uses them with the mouse and the
# keyboard, on a display of its own (Xvfb, openbox, trayer). From three pending items and one
# completed item:
#   - the tab menu's "新增目标" opens the edit window; a name is typed, the date box's year moved
#     one on, and the form confirmed: the new item is the fourth pending row;
#   - a countdown is started on it from the list menu: the stop label and the time-left text
#     show;
#   - the first pending item is completed and the next first one deleted;
#   - each confirmed change is in data.db at once; after the tray menu's "退出" (status 0) the
#     file holds exactly the expected rows.
#
# Usage: wine_edit_flow_test.sh VELUNOR_EXE BUILD_DIR
# Exit status 0: passed; 77: the program is not built or a tool is missing (skipped); else failed.
# The logs and screenshots are kept when it fails, or always with VELUNOR_E2E_KEEP set.
set -euo pipefail

exe=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
label=wine_edit_flow_test
if [ ! -f "$exe" ]; then
  echo "$label: $exe is not built; skipped" >&2
  exit 77
fi

work=$(mktemp -d)
# shellcheck source=tests/e2e/windows/wine_session.sh
source "$here/wine_session.sh"
wine_clean_up_on_exit "logs and screenshots"
require Xvfb openbox trayer xdotool xdpyinfo xprop import convert compare sqlite3 setsid wine

start_wine_desktop "$screen_w" "$screen_h"
start_wine

copy_exe "$exe"
make_data_db "$app_dir/data.db"
sqlite3 "$app_dir/data.db" <<'SQL'
INSERT INTO [未完成] ([名称], [time], [备注]) VALUES
  ('期末考试', '2030年5月1日14时30分', '带准考证'),
  ('生日', '2031年1月2日', ''),
  ('Release 1.0', '2030年12月31日23时59分59秒', 'notes, with ''quotes''');
INSERT INTO [已完成] ([名称], [time], [备注]) VALUES ('旧事', '2020年2月29日8时', '已经完成');
SQL

# rows FILE: both tables of a data file, in ID order, with their IDs.
rows() {
  sqlite3 "$1" \
    "SELECT '未完成', ID, [名称], [time], [备注] FROM [未完成] ORDER BY ID;
     SELECT '已完成', ID, [名称], [time], [备注] FROM [已完成] ORDER BY ID;"
}
pending_names() {
  sqlite3 "$app_dir/data.db" "SELECT group_concat([名称], '|') FROM (SELECT [名称] FROM [未完成] ORDER BY ID);"
}
expect_pending() {
  [ "$(pending_names)" = "$1" ]
}

start_exe
poll 40 expect_panel "$panel_x 0 300 $(panel_height 3)" ||
  fail "the panel is at $(panel_geometry || echo nowhere), expected the top-right corner"
poll "$react" tray_geometry || fail "the tray icon did not dock"
[ "$(bright_pixels "${stop_label[@]}")" -eq 0 ] || fail "the stop label shows before a countdown"

# 1. Add an item: the tab "当前目标"'s menu, its one entry "新增目标", the edit window.
today=$(date +%Y-%m-%d)
popup "$((panel_x + 8 + 25))" $((88 + 8)) 3 || fail "a right click on the tab opened no menu"
import -window root "$work/tab-menu.png"
choose 1 1
poll "$react" new_window_of_size 221 309 || fail "the edit window did not open as a 221 x 309 window"
edit=$(new_window_of_size 221 309)
eval "$(xdotool getwindowgeometry --shell "$edit")"
edit_x=$X
edit_y=$Y
# The name box (group box at 5,5, the box at 67,19 in it, 136 x 24), then the date box (at
# 83,59, 120 x 24): a click on its first field, the year, selects it and Up moves it one year on
# (Wine's date picker selects no field when it takes the focus by Tab). The time boxes stay at 00.
xdotool mousemove "$((edit_x + 5 + 67 + 68))" "$((edit_y + 5 + 19 + 12))"
sleep 0.3
xdotool click 1
sleep 0.3
xdotool type --delay 60 "Dentist"
xdotool mousemove "$((edit_x + 5 + 83 + 12))" "$((edit_y + 5 + 59 + 12))"
sleep 0.3
xdotool click 1
sleep 0.3
xdotool key Up
sleep 0.3
import -window root "$work/form.png"
# "确 认" at 99,259 in the group box, 104 x 32.
xdotool mousemove "$((edit_x + 5 + 99 + 52))" "$((edit_y + 5 + 259 + 16))"
sleep 0.3
xdotool click 1
answer_ok "提醒"
poll "$react" window_gone "$edit" || fail "the edit window stayed open after OK"
poll "$react" expect_pending "期末考试|生日|Release 1.0|Dentist" ||
  fail "data.db did not get the new item at once: $(pending_names)"

# The stored due date: the date box's day one year on (29 February has none; its year-on day is
# the 28th).
year_on() {
  local y m d
  read -r y m d <<< "$(date -d "$1" '+%Y %-m %-d')"
  [ "$m" = 2 ] && [ "$d" = 29 ] && d=28
  echo "$((y + 1))年${m}月${d}日"
}
due=$(sqlite3 "$app_dir/data.db" "SELECT [time] FROM [未完成] WHERE [名称] = 'Dentist';")
if [ "$due" != "$(year_on "$today")" ] && [ "$due" != "$(year_on "$(date +%Y-%m-%d)")" ]; then
  fail "the new item is due at $due, expected $(year_on "$today")"
fi

# 2. A countdown on the new item, the fourth entry: "开始倒计时", OK.
open_list_menu 4
import -window root "$work/list-menu.png"
choose 2 "$list_entries"
answer_ok "提醒"
poll "$react" countdown_shown || fail "the countdown did not show"
import -window root "$work/countdown.png"

# 3. Complete the first item: "完成", OK.
open_list_menu 1
choose 5 "$list_entries"
answer_ok "警告！"
poll "$react" expect_pending "生日|Release 1.0|Dentist" ||
  fail "data.db did not lose the completed item at once: $(pending_names)"
countdown_shown || fail "the countdown ended after completing another item"

# 4. Delete the item that is now first: "删除", OK.
open_list_menu 1
choose 3 "$list_entries"
answer_ok "删除将无法恢复！"
poll "$react" expect_pending "Release 1.0|Dentist" ||
  fail "data.db did not lose the deleted item at once: $(pending_names)"
countdown_shown || fail "the countdown ended after deleting another item"
import -window root "$work/after-changes.png"

# 5. Exit from the tray: "退出".
open_tray_menu
choose 2 "$tray_entries"
program_ends 30 "\"退出\""

cat > "$work/rows.expected" <<ROWS
未完成|1|Release 1.0|2030年12月31日23时59分59秒|notes, with 'quotes'
未完成|2|Dentist|$due|
已完成|1|旧事|2020年2月29日8时|已经完成
已完成|2|期末考试|2030年5月1日14时30分|带准考证
ROWS
rows "$app_dir/data.db" > "$work/rows.after"
diff -u "$work/rows.expected" "$work/rows.after" || fail "data.db holds other rows after exit"

echo "$label: passed"
