#!/usr/bin/env bash
# The item commands used as a user uses them, with the mouse and the keyboard, on a display of its
# own (Xvfb, openbox, trayer), by the Linux program or by velunor.exe under Wine (the driver
# chooses; see scenario.sh). From three pending items and one completed item:
#   - the tab menu's "新增目标" opens the form, in the middle of the screen; a name is typed, the
#     date box's year moved one on, and the form confirmed: the new item is the fourth pending
#     entry;
#   - a countdown is started on it: the stop label and the time-left text show;
#   - the first pending item is completed and the next first one deleted; the countdown stays on
#     its item all along;
#   - the tray menu's "说明" opens the 210 x 210 help panel and its "退 出" closes it;
#   - each confirmed change is in data.db at once; a copy taken before exit already holds them
#     all; the tray menu's "退出" ends the program with status 0 and the same rows.
#
# Usage: edit_flow_test.sh --driver x11 --program PROGRAM --click-target CLICK_TARGET
#        edit_flow_test.sh --driver wine --program VELUNOR_EXE --build BUILD_DIR
# With VELUNOR_UNDER_VALGRIND=1 the Linux program runs under valgrind (drivers/x11.sh).
# Exit status 0: passed; 77: the program is not built or a tool is missing (reported as skipped);
# anything else: failed. The logs and screenshots are kept when it fails, or always with
# VELUNOR_E2E_KEEP set.
set -euo pipefail

scenario=edit_flow
# shellcheck source=tests/e2e/scenario.sh
source "$(dirname "$0")/scenario.sh"
driver_require trayer import convert compare sqlite3
clean_up_on_exit_of "logs and screenshots"

start_scene tray
# A plain window beneath the panel: a click that misses the panel's drawn pixels lands there
# instead of opening the window manager's desktop menu.
start_beneath 3366cc

# The program's directory: a copy of the executable and a prepared data.db.
install_program "$work/app"
sample_data_db "$app_dir/data.db"

# rows FILE: both tables of a data file, in ID order, with their IDs.
rows() {
  sqlite3 "$1" \
    "SELECT '未完成', ID, [名称], [time], [备注] FROM [未完成] ORDER BY ID;
     SELECT '已完成', ID, [名称], [time], [备注] FROM [已完成] ORDER BY ID;"
}
# pending_names: the names in data.db's pending table, in ID order, on one line.
pending_names() {
  sqlite3 "$app_dir/data.db" "SELECT group_concat([名称], '|') FROM (SELECT [名称] FROM [未完成] ORDER BY ID);"
}
expect_pending() {
  [ "$(pending_names)" = "$1" ]
}

start_program "$app_dir"
# Every place clicked on the panel is counted from its top-left corner.
poll "$start" expect_panel "$panel_x 0 300 $(panel_height 3)" ||
  fail "the panel is at $(panel_geometry || echo nowhere), expected the top-right corner"
poll "$start" tray_geometry || fail "the tray icon did not appear"

# ---- the steps a user takes ----

[ "$(bright_pixels "${stop_label[@]}")" -eq 0 ] || fail "the stop label shows before a countdown"

# click_at X Y: moves the pointer there, lets the program see it arrive, and clicks.
click_at() {
  xdotool mousemove "$1" "$2"
  sleep "$pause"
  xdotool click 1
}

# 1. Add an item: the tab "当前目标"'s menu, its one entry "新增目标", the form. The form's date
# box starts at the day it opens: today, or a later day if midnight comes first.
today=$(date +%Y-%m-%d)
popup "$((panel_x + 8 + 25))" $((88 + 8)) 3 || fail "a right click on the tab opened no menu"
import -window root "$work/tab-menu.png"
choose 1 1
poll "$react" new_window_of_size 221 309 || fail "the form did not open as a 221 x 309 window"
edit=$(new_window_of_size 221 309)
eval "$(xdotool getwindowgeometry --shell "$edit")"
[ "$X $Y" = "$(((screen_w - 435) / 2)) $(((screen_h - 315) / 2))" ] ||
  fail "the form opened at $X,$Y"
edit_x=$X
edit_y=$Y
# The name box (group box at 5,5, the box at 67,19 in it, 136 x 24), then the date box (at
# 83,59, 120 x 24), whose first field is the year, which Up moves one year on. The time boxes
# stay at 00: the item is due at midnight of that day.
click_at "$((edit_x + 5 + 67 + 68))" "$((edit_y + 5 + 19 + 12))"
sleep "$pause"
xdotool type --delay "$type_delay" "Dentist"
year_up "$((edit_x + 5 + 83 + 12))" "$((edit_y + 5 + 59 + 12))"
import -window root "$work/form.png"
# "确 认" at 99,259 in the group box, 104 x 32.
click_at "$((edit_x + 5 + 99 + 52))" "$((edit_y + 5 + 259 + 16))"
answer_ok "提醒"
poll "$react" window_gone "$edit" || fail "the form stayed open after OK"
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
screen_region "$work/name.png" "${name_label[@]}"

# waits until a tick after the last change has redrawn the panel, then checks that the
# countdown still shows the new item's name.
same_name() {
  screen_region "$work/name.now.png" "${name_label[@]}"
  [ "$(compare -metric AE "$work/name.png" "$work/name.now.png" null: 2>&1)" = 0 ]
}
time_changed() {
  screen_region "$work/time.now.png" "${time_label[@]}"
  [ "$(compare -metric AE "$work/time.png" "$work/time.now.png" null: 2>&1)" != 0 ]
}
expect_countdown_on_new_item() {
  screen_region "$work/time.png" "${time_label[@]}"
  poll "$react" time_changed || fail "the time area stopped changing ($1)"
  countdown_shown || fail "the countdown ended ($1)"
  same_name || fail "the countdown moved to another item ($1)"
}

# 3. Complete the first item: "完成", OK. The counted item moves up to the third place.
open_list_menu 1
choose 5 "$list_entries"
answer_ok "警告！"
poll "$react" expect_pending "生日|Release 1.0|Dentist" ||
  fail "data.db did not lose the completed item at once: $(pending_names)"
expect_countdown_on_new_item "after completing the first item"

# 4. Delete the item that is now first: "删除", OK.
open_list_menu 1
choose 3 "$list_entries"
answer_ok "删除将无法恢复！"
poll "$react" expect_pending "Release 1.0|Dentist" ||
  fail "data.db did not lose the deleted item at once: $(pending_names)"
expect_countdown_on_new_item "after deleting the first item"
import -window root "$work/after-changes.png"

# 5. Help from the tray: "说明" opens the 210 x 210 help panel; its "退 出" closes it.
open_tray_menu
show_and_close_help

# 6. What the user confirmed is on disk before the program ends.
cp "$app_dir/data.db" "$work/before-exit.db"

# 7. Exit from the tray: "退出".
open_tray_menu
choose 2 "$tray_entries"
program_ends "$start" "\"退出\""

cat > "$work/rows.expected" <<ROWS
未完成|1|Release 1.0|2030年12月31日23时59分59秒|notes, with 'quotes'
未完成|2|Dentist|$due|
已完成|1|旧事|2020年2月29日8时|已经完成
已完成|2|期末考试|2030年5月1日14时30分|带准考证
ROWS
rows "$app_dir/data.db" > "$work/rows.after"
diff -u "$work/rows.expected" "$work/rows.after" || fail "data.db holds other rows after exit"
rows "$work/before-exit.db" > "$work/rows.before-exit"
diff -u "$work/rows.expected" "$work/rows.before-exit" ||
  fail "the copy taken before exit holds other rows"

echo "$label: passed"
