#!/usr/bin/env bash
# Every confirmed change outlives the way the program ends, on a display of its own (Xvfb and
# openbox), by the Linux program or by velunor.exe under Wine (the driver chooses; see
# scenario.sh):
#   - with 100,000 pending items, an item is added and the X server killed at once: the toolkit
#     ends the process with exit(1) before the window thread could save again, and data.db holds
#     the new item all the same (Linux only: Windows has no display to lose);
#   - data.db cannot be written any more (its folder went) when an item is added, and the display
#     goes: the items are in a rescue copy in the data directory (Linux only, as above);
#   - data.db cannot be written and the session ends (end_session: SIGTERM on Linux,
#     WM_QUERYENDSESSION and WM_ENDSESSION on Windows): the exit save fails, a rescue copy is
#     written in the per-user data directory, and the program ends without a message box waiting;
#   - the same through the tray menu's "退出": a message box says where the rescue copy went, and
#     the session's end while it shows ends the program;
#   - "退出" when the rescue copy cannot be written either: a message box says the change is lost,
#     and another program's request to end while it shows (close_program: taskkill on Windows,
#     which closes the box too) ends the program, with no second box of the window's last save.
#
# Usage: abrupt_end_test.sh --driver x11 --program PROGRAM --click-target CLICK_TARGET
#        abrupt_end_test.sh --driver wine --program VELUNOR_EXE --build BUILD_DIR
# Exit status 0: passed; 77: the program is not built or a tool is missing (reported as skipped);
# anything else: failed. The logs are kept when it fails, or always with VELUNOR_E2E_KEEP set.
set -euo pipefail

scenario=abrupt_end
# shellcheck source=tests/e2e/scenario.sh
source "$(dirname "$0")/scenario.sh"
clean_up_on_exit_of logs
driver_require sqlite3 trayer

# pending_count FILE: the rows of the file's pending table.
pending_count() {
  sqlite3 "$1" "SELECT count(*) FROM [未完成];"
}
# has_item FILE NAME: the file's pending table holds an item of that name.
has_item() {
  [ "$(sqlite3 "$1" "SELECT count(*) FROM [未完成] WHERE [名称] = '$2';")" -eq 1 ]
}

# add_item NAME: the tab menu's "新增目标", the name typed into the form, the year moved one on,
# "确 认" and OK in the question: the change is confirmed when this returns.
add_item() {
  popup "$((panel_x + 8 + 25))" $((88 + 8)) 3 || fail "a right click on the tab opened no menu"
  choose 1 1
  poll "$react" new_window_of_size 221 309 || fail "the form did not open as a 221 x 309 window"
  eval "$(xdotool getwindowgeometry --shell "$(new_window_of_size 221 309)")"
  xdotool mousemove "$((X + 5 + 67 + 68))" "$((Y + 5 + 19 + 12))"
  sleep "$pause"
  xdotool click 1
  sleep "$pause"
  xdotool type --delay "$type_delay" "$1"
  # Due a year from today: a time already past is refused.
  year_up "$((X + 5 + 83 + 12))" "$((Y + 5 + 59 + 12))"
  xdotool mousemove "$((X + 5 + 99 + 52))" "$((Y + 5 + 259 + 16))"
  sleep "$pause"
  xdotool click 1
  answer_ok "提醒"
}

# kill_display: kills the X server; the program must end (with the status the toolkit chose)
# within the start time.
kill_display() {
  kill -KILL "$xvfb_pid"
  local tenths=$((start * 10))
  while kill -0 "$app_pid" 2> /dev/null; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || fail "the program did not end within $start s of the display's end"
    sleep 0.1
  done
  wait "$app_pid" || true
  app_pid=""
}

# start_on DIR PENDING: a fresh display with a tray, and the program of DIR on it showing its
# list and its tray icon (so that the tab menu holds "新增目标" alone).
start_on() {
  start_scene tray
  start_program "$1"
  poll "$start" expect_panel "$panel_x 0 300 $(panel_height "$2")" ||
    fail "the panel is at $(panel_geometry || echo nowhere), expected its list of $2 items"
  poll "$start" tray_geometry || fail "the tray icon did not appear"
}

install_program "$work/app"
rescue_dir=$(user_data_dir)

# unwritable NAME: the program on a data.db of one item, its own folder moved away once it has
# read it (every save fails from then on: the folder it saves into is gone), and an item of that
# name added, whose save fails; no rescue copy yet. The folder comes back with `returned`.
unwritable() {
  rm -f "$rescue_dir"/data.db.rescued-*
  rm -f "$app_dir/data.db"
  make_data_db "$app_dir/data.db"
  sqlite3 "$app_dir/data.db" "INSERT INTO [未完成] ([名称], [time], [备注])
    VALUES ('old', '2030年5月1日', '');"
  start_on "$app_dir" 1
  mv "$app_dir" "$app_dir-gone"
  add_item "$1"
  answer_ok "错误！"
}
returned() {
  mv "$app_dir-gone" "$app_dir"
}
# block_rescue_dir: a file stands where the rescue directory goes: no rescue copy can be written
# until unblock_rescue_dir, which also runs when the scenario fails (Wine's prefix outlives it).
block_rescue_dir() {
  rm -f "$rescue_dir"/data.db.rescued-*
  rmdir "$rescue_dir" 2> /dev/null || true
  touch "$rescue_dir"
  [ -f "$rescue_dir" ] || fail "$rescue_dir holds more than rescue copies: cannot block it"
}
unblock_rescue_dir() {
  if [ -f "$rescue_dir" ]; then
    rm "$rescue_dir"
  fi
}
exit_hooks+=(unblock_rescue_dir)

if can_lose_display; then
  # ---- The display goes right after an add, with 100,000 items ----

  make_data_db "$app_dir/data.db"
  sqlite3 "$app_dir/data.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n
    WHERE i < 100000) INSERT INTO [未完成] ([名称], [time], [备注])
    SELECT 'item ' || i, '2030年5月1日14时30分', '' FROM n;"
  start_on "$app_dir" 100000
  add_item "Dentist"
  kill_display
  has_item "$app_dir/data.db" Dentist || fail "display gone: data.db lacks the item added last"
  [ "$(pending_count "$app_dir/data.db")" -eq 100001 ] ||
    fail "display gone: data.db holds $(pending_count "$app_dir/data.db") pending items"
  echo "$label: the display killed right after an add: ok"
  rm "$app_dir/data.db"

  # ---- data.db cannot be written, then the display goes ----

  unwritable Lost
  kill_display
  returned
  copies=("$rescue_dir"/data.db.rescued-*)
  [ -f "${copies[0]}" ] || fail "display gone after a failed save: no rescue copy in $rescue_dir"
  has_item "${copies[0]}" Lost ||
    fail "display gone after a failed save: the rescue copy lacks the item"
  echo "$label: the display killed after a failed save: ok"
fi

# ---- data.db cannot be written, and the session ends ----

# rescued WHAT NAME: one rescue copy, holding the item.
rescued() {
  copies=("$rescue_dir"/data.db.rescued-*)
  [ -f "${copies[0]}" ] || fail "$1: no rescue copy in $rescue_dir"
  has_item "${copies[0]}" "$2" || fail "$1: the rescue copy lacks the item"
}

# The session ends: the exit save fails, the lists go into a rescue copy, and the program ends
# without waiting for anyone to read a message box.
unwritable Kept
end_session
program_ends "$react" "the session's end with a failed exit save"
returned
rescued "the session's end" Kept
echo "$label: the session's end with a failed exit save: ok"

# The tray menu's "退出": the message box tells where the rescue copy went; the session's end
# while it shows ends the program.
unwritable Told
open_tray_menu
choose 2 "$tray_entries"
poll "$react" message_box "错误！" || fail "退出: no message box told of the failed exit save"
end_session
program_ends "$react" "the session's end while the message box of the failed exit save showed"
returned
rescued "the session's end over the message box" Told
echo "$label: the session's end over the message box of a failed exit save: ok"

# 退出 when neither data.db nor a rescue copy can be written: the message box says the change is
# lost; another program asks the program to end while it shows, and it ends, without asking again
# as the main window goes.
unwritable Lost
block_rescue_dir
open_tray_menu
choose 2 "$tray_entries"
poll "$react" message_box "错误！" || fail "退出: no message box told of the failed exit save"
close_program
program_ends "$react" "a request to end while the message box of a lost change showed"
unblock_rescue_dir
returned
echo "$label: a request to end over the message box of a lost change: ok"

echo "$label: passed"
