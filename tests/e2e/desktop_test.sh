#!/usr/bin/env bash
# The program run as a user runs it, on a display of its own (Xvfb with the openbox window manager
# and a trayer notification area), by the Linux program or by velunor.exe under Wine (the driver
# chooses; see scenario.sh):
#   - the panel sits at the top-right corner, 300 wide, as tall as the time area plus the list;
#   - where the panel has only its key colour, the window beneath shows and gets the clicks, and
#     no drawn pixel of the panel is that colour (Wine carries the colour key as an X shape);
#   - a click on a tab switches the list and resizes the panel;
#   - the tray icon docks in trayer; a right click on it opens a menu of two entries: "说明"
#     opens the 210 x 210 help panel, whose "退 出" closes it;
#   - the program ends when the system asks it to (SIGTERM on Linux, the tray menu's "退出" under
#     Wine) with status 0 after a save;
#   - without a data.db the panel is the time area alone, 112 high, and "退出" saves the two
#     empty lists.
# "After a save" is checked by removing data.db while the program runs: only the save on exit
# brings it back, with the rows it had.
#
# Usage: desktop_test.sh --driver x11 --program PROGRAM --click-target CLICK_TARGET
#        desktop_test.sh --driver wine --program VELUNOR_EXE --build BUILD_DIR
# Exit status 0: passed; 77: the program is not built or a tool is missing (reported as skipped);
# anything else: failed. The logs and screenshots are kept when it fails, or always with
# VELUNOR_E2E_KEEP set.
set -euo pipefail

scenario=desktop
# shellcheck source=tests/e2e/scenario.sh
source "$(dirname "$0")/scenario.sh"
driver_require trayer import convert sqlite3
clean_up_on_exit_of "logs and screenshots"

# A display of its own among :200 to :899, with openbox and trayer.
display_range=200-899
start_scene tray

# A plain window beneath the panel's place: it shows what lies behind the see-through pixels and
# tells which clicks reach it.
beneath=3366cc
start_beneath "$beneath"

# The program's directory: a copy of the executable and a data.db made by the sqlite3 program,
# with three pending items and two completed ones.
install_program "$work/app"
sample_data_db "$app_dir/data.db"
sqlite3 "$app_dir/data.db" "INSERT INTO [已完成] ([名称], [time], [备注]) VALUES ('交房租', '2021年3月1日', '');"
rows() {
  sqlite3 "$app_dir/data.db" \
    "SELECT '未完成', [名称], [time], [备注] FROM [未完成] ORDER BY ID;
     SELECT '已完成', [名称], [time], [备注] FROM [已完成] ORDER BY ID;"
}
rows > "$work/rows.before"

# clock_drawn: the clock's digits show on the panel.
clock_drawn() {
  [ "$(bright_pixels "${time_label[@]}")" -gt 20 ]
}

start_program "$app_dir"
# Three pending items: the time area (112) and a list box of 3 x 35 + 25.
want="$panel_x 0 300 $(panel_height 3)"
poll "$start" expect_panel "$want" ||
  fail "panel at $(panel_geometry || echo nowhere), expected $want"
poll "$react" clock_drawn || fail "the clock does not show"
check_see_through "$beneath" "$(panel_height 3)"

# A click on the tab "已完成记录" reaches the panel: two completed items.
xdotool mousemove "$((panel_x + 96))" 96 click 1
want="$panel_x 0 300 $(panel_height 2)"
poll "$react" expect_panel "$want" ||
  fail "after the completed tab: panel at $(panel_geometry), expected $want"
if grep -q "press $((panel_x + 96)) 96" "$work/beneath.log"; then
  fail "a click on the tab went through the panel"
fi
import -window root "$work/completed.png"
xdotool mousemove "$((panel_x + 33))" 96 click 1
want="$panel_x 0 300 $(panel_height 3)"
poll "$react" expect_panel "$want" ||
  fail "after the pending tab: panel at $(panel_geometry), expected $want"

# The tray icon docks in trayer (the only icon it holds); a right click opens the program's menu
# of two entries.
poll "$react" tray_geometry || fail "the tray icon did not dock in trayer"
# open_two_entry_tray_menu: the tray menu, checked to hold two entries (a menu entry of one line
# of text is 15 to 30 pixels high).
open_two_entry_tray_menu() {
  open_tray_menu
  if [ "$HEIGHT" -lt 30 ] || [ "$HEIGHT" -gt 70 ]; then
    fail "the tray menu is $HEIGHT pixels high: not two entries"
  fi
}
open_two_entry_tray_menu
import -window root "$work/tray-menu.png"

# "说明": the 210 x 210 help panel; its "退 出" closes it.
show_and_close_help

# The end the system asks for: status 0, and data.db written anew with the same rows.
rm "$app_dir/data.db"
stop_program "the end asked for"
[ -f "$app_dir/data.db" ] || fail "the program ended without saving data.db"
rows > "$work/rows.after"
diff -u "$work/rows.before" "$work/rows.after" || fail "data.db holds other rows after the end"

# Without a data.db: the time area alone; "退出" saves the two empty lists.
rm "$app_dir/data.db"
start_program "$app_dir"
want="$panel_x 0 300 $(panel_height 0)"
poll "$start" expect_panel "$want" ||
  fail "empty: panel at $(panel_geometry || echo nowhere), expected $want"
poll "$react" clock_drawn || fail "empty: the clock does not show"
import -window root "$work/empty.png"
open_two_entry_tray_menu
choose 2 "$tray_entries"
program_ends "$start" "\"退出\" with no items"
[ "$(sqlite3 "$app_dir/data.db" "SELECT count(*) FROM [未完成]; SELECT count(*) FROM [已完成];" |
  tr '\n' ' ')" = "0 0 " ] || fail "empty: data.db was not saved with two empty tables"

echo "$label: passed"
