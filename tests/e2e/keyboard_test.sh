#!/usr/bin/env bash
# The program used from the keyboard, on a display of its own (Xvfb, openbox, no tray):
#   - the form of "新增目标" filled in with keys alone: the name, Tab, the date a year ahead with
#     Up, Tab, the hour, Tab through minute and second to the note, two lines there with
#     Ctrl+Enter, Tab out of the note to 返回 and 确 认, Shift+Tab back the same way to the
#     name, Enter there, and Enter on the question: the item is in data.db, due at that hour,
#     with both lines of its note;
#   - Esc closes the form and the help panel; Enter on the focused 返回 closes the form;
#   - with an entry selected, the Menu key and Shift+F10 open the list menu at that entry;
#   - Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp switch pages from the list; Shift+Tab
#     reaches the tab strip, where Right and Left switch pages and the Menu key opens the tab
#     menu at the tab.
#
# Usage: keyboard_test.sh PROGRAM
# Exit status 0: passed; 77: a tool is missing (reported as skipped); anything else: failed.
# The logs and screenshots are kept when it fails, or always with VELUNOR_E2E_KEEP set.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
label=keyboard_test

work=$(mktemp -d)
# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"

require Xvfb openbox xdotool xdpyinfo xprop xwininfo import convert sqlite3 setsid

start=20

clean_up_on_exit "$start" "logs and screenshots"

start_wm "$screen_w" "$screen_h"
# No notification area and no session bus: the tab menu carries "说明" and "退出".
unset DBUS_SESSION_BUS_ADDRESS

copy_program "$program"
make_data_db "$app_dir/data.db"
sqlite3 "$app_dir/data.db" "INSERT INTO [未完成] ([名称], [time], [备注]) VALUES ('期末考试', '2030年5月1日14时30分', '');"
LC_ALL=C.UTF-8 XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
  "$app_dir/velunor" > "$work/velunor.log" 2>&1 &
app_pid=$!
poll "$start" panel_window || fail "the panel did not appear"

tab=("$((panel_x + 33))" 96)
tab_entries=3

active_is() {
  [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ] || {
    xdotool windowactivate "$1" 2> /dev/null
    false
  }
}
# open_form K W H: the K-th entry of the tab menu, and the window of W x H it opens, active.
# On a loaded display a click on a menu entry that has only just mapped is now and then lost
# (the menu stays open, or closes without a choice): the menu is then opened and the entry
# chosen again, with a word in the log.
open_form() {
  local attempt menu
  for attempt in 1 2 3; do
    popup "${tab[@]}" 3 || fail "a right click on the tab opened no menu"
    menu=$(new_window)
    program_windows > "$work/windows.before"
    choose "$1" "$tab_entries"
    poll "$react" new_window_of_size "$2" "$3" && break
    echo "$label: no $2 x $3 window after choosing entry $1 (try $attempt)" >&2
    [ "$attempt" -lt 3 ] || fail "no $2 x $3 window opened"
    if xwininfo -id "$menu" 2> /dev/null | grep -q IsViewable; then
      xdotool key Escape
      poll "$react" window_gone "$menu" || fail "the tab menu did not close on Esc"
    fi
  done
  form=$(new_window_of_size "$2" "$3")
  poll "$react" active_is "$form" || fail "the $2 x $3 window did not take the focus"
}

# ---- Esc closes the form and the help panel ----
open_form 1 221 309
xdotool key Escape
poll "$react" window_gone "$form" || fail "Esc did not close the form"
open_form 2 210 210
xdotool key Escape
poll "$react" window_gone "$form" || fail "Esc did not close the help panel"

# ---- Enter on a focused button presses it: 返回, six Tabs from the name ----
open_form 1 221 309
xdotool key Tab Tab Tab Tab Tab Tab Return
poll "$react" window_gone "$form" || fail "Enter on 返回 did not close the form"

# ---- a keyboard-only add ----
open_form 1 221 309
next_year=$(($(date +%Y) + 1))
xdotool type --delay 50 "Keyboard"
xdotool key Tab Up Tab
xdotool type --delay 50 "9"
xdotool key Tab Tab Tab
xdotool type --delay 50 "line1"
xdotool key ctrl+Return
xdotool type --delay 50 "line2"
# Out of the note to 返回 and 确 认, and back the same way to the name.
xdotool key Tab Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
import -window root "$work/form.png"
program_windows > "$work/windows.before"
xdotool key Return
poll "$react" message_box 提醒 || fail "Enter in the name box did not ask to confirm"
answer_ok 提醒
poll "$react" window_gone "$form" || fail "the form stayed open after 确定"

row=$(sqlite3 "$app_dir/data.db" "SELECT [time] || '|' || [备注] FROM [未完成] WHERE [名称] = 'Keyboard'")
case "$row" in
  "${next_year}年"*"9时|line1"*"line2") ;;
  *) fail "data.db holds \"$row\" for the item added from the keyboard" ;;
esac

# ---- the list menu from the keyboard ----
point=$(text_point "$panel_x" 112 300 35) || fail "the first entry shows no text"
# shellcheck disable=SC2086
xdotool mousemove $point
sleep 0.2
xdotool click 1
# The pointer goes elsewhere: the menu opens at the entry, not at the pointer.
xdotool mousemove 200 600
for keys in Menu shift+F10; do
  program_windows > "$work/windows.before"
  xdotool key "$keys"
  poll "$react" new_window || fail "$keys opened no menu"
  menu=$(new_window)
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  [ "$X" -ge "$panel_x" ] && [ "$Y" -ge 112 ] && [ "$Y" -le $((112 + 2 * 35)) ] ||
    fail "$keys opened the menu at $X,$Y, not at the selected entry"
  xdotool key Escape
  poll "$react" window_gone "$menu" || fail "the list menu stayed open after Escape"
done

# ---- the pages from the keyboard ----
# The focus is on the list, which shows the two pending items; the completed list is empty.
list_shows() {
  text_point "$panel_x" 112 300 35
}
list_empty() {
  ! list_shows
}
# page_after KEYS WHICH: the keys lead to the page whose list shows (WHICH: shows or empty).
page_after() {
  xdotool key "$1"
  poll "$react" "list_$2" || fail "$1 did not lead to the page whose list $2"
}
page_after ctrl+Tab empty
page_after ctrl+shift+Tab shows
page_after ctrl+Next empty
page_after ctrl+Prior shows
# A click on an entry puts the focus in the list (while a page's list is empty, the focus is on
# the tab strip); Shift+Tab goes from there to the tab strip, where the arrows move between the
# tabs.
# shellcheck disable=SC2086
xdotool mousemove $point
sleep 0.2
xdotool click 1
xdotool mousemove 200 600
xdotool key Right
sleep 0.5
list_shows || fail "Right in the list switched pages"
xdotool key shift+Tab
page_after Right empty
page_after Left shows
import -window root "$work/tab-focus.png"
# The Menu key there opens the tab menu at the tab, whatever the pointer.
program_windows > "$work/windows.before"
xdotool key Menu
poll "$react" new_window || fail "the Menu key on a tab opened no menu"
menu=$(new_window)
eval "$(xdotool getwindowgeometry --shell "$menu")"
[ "$X" -ge "$panel_x" ] && [ "$X" -le $((panel_x + 70)) ] && [ "$Y" -ge 96 ] && [ "$Y" -le 120 ] ||
  fail "the Menu key on a tab opened the menu at $X,$Y, not at the tab"
xdotool key Escape
poll "$react" window_gone "$menu" || fail "the tab menu stayed open after Escape"

# ---- the way out without a tray ----
popup "${tab[@]}" 3 || fail "a right click on the tab opened no menu"
choose 3 "$tab_entries"
program_ends "$start" "\"退出\""

echo "$label: passed"
