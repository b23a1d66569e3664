#!/usr/bin/env bash
# The tray icon on the notification areas people have, on a display of its own (Xvfb, openbox)
# with a session bus of its own:
#   - a D-Bus (StatusNotifierItem) host, started before the program: the icon shows there, the
#     menu the program hands the host holds exactly "说明" and "退出", a right click on the icon
#     shows that menu, and its "退出" ends the program with status 0 after saving;
#   - the same host calling ContextMenu twice, then Activate, as a host that shows no menu of
#     its own does for two clicks: each call is answered at once, one menu of the program shows,
#     and its "退出", or SIGTERM, ends the program after saving; the program starts again after
#     each, so the instance lock was released;
#   - no notification area at all: the tab menu offers "新增目标", "说明" and "退出", and its
#     "退出" ends the program with status 0 after saving;
#   - a D-Bus host started after the program: the icon comes into it, and the tab menu goes
#     back to "新增目标" alone;
#   - an XEmbed tray started after the program: the icon docks there, a right click on it opens
#     the program's menu of two entries, and the tab menu goes back to "新增目标" alone; "说明"
#     chosen there again while the help panel is open, with another program active, brings the
#     help panel to the front with the focus.
# "With a save" is checked by removing data.db while the program runs: only the save on exit
# brings it back, with the item it had.
#
# Usage: tray_hosts_test.sh PROGRAM
# Exit status 0: passed; 77: a tool is missing (reported as skipped); anything else: failed.
# The logs and screenshots are kept when it fails, or always with VELUNOR_E2E_KEEP set.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
label=tray_hosts_test

work=$(mktemp -d)
# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"

require Xvfb openbox trayer xdotool xdpyinfo xprop import convert sqlite3 setsid dbus-daemon \
  dbus-send gtk-sni-tray-standalone xlogo

start=20

clean_up_on_exit "$start" "logs and screenshots"

start_wm "$screen_w" "$screen_h"

start_session_bus

copy_program "$program"

# start_program: a data.db with one item, the program on it, and its panel on the screen.
start_program() {
  rm -f "$app_dir/data.db"
  make_data_db "$app_dir/data.db"
  sqlite3 "$app_dir/data.db" "INSERT INTO [未完成] ([名称], [time], [备注]) VALUES ('期末考试', '2030年5月1日14时30分', '');"
  LC_ALL=C.UTF-8 XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    "$app_dir/velunor" >> "$work/velunor.log" 2>&1 &
  app_pid=$!
  poll "$start" panel_window || fail "the panel did not appear"
}

# ended_with_save [WHAT]: the program has ended with status 0 after WHAT ("退出" unless told) and
# has written data.db anew, with its item.
ended_with_save() {
  program_ends "$start" "${1:-\"退出\"}"
  [ -f "$app_dir/data.db" ] || fail "the program ended without saving data.db"
  [ "$(sqlite3 "$app_dir/data.db" 'SELECT [名称] FROM [未完成]')" = "期末考试" ] ||
    fail "data.db does not hold the item after the exit"
}

# The host runs its own watcher. Now and then, on a loaded machine, it asks that watcher before
# the watcher is ready, gets "UnknownObject" and exits at once; such a start is tried again.
host_registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered 2> /dev/null | grep -q 'boolean true'
}
host_up_or_gone() {
  host_registered || ! kill -0 "$host_pid" 2> /dev/null
}
start_host() {
  local attempt
  for attempt in 1 2 3; do
    setsid gtk-sni-tray-standalone --bottom --end --watcher >> "$work/host.log" 2>&1 &
    host_pid=$!
    pids+=("$host_pid")
    poll "$start" host_up_or_gone || fail "the D-Bus host did not register with its watcher"
    kill -0 "$host_pid" 2> /dev/null && return 0
    echo "$label: the D-Bus host ended while starting (try $attempt)" >> "$work/host.log"
  done
  fail "the D-Bus host ended while starting, three times"
}

# The program's item as the host's watcher lists it.
registered_item() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2> /dev/null | grep -o '"[^"]*"' | tr -d '"' | head -n 1 |
    grep .
}

# The visible labels of the menu the item hands the host, one a line, in order.
host_menu_labels() {
  local item path
  item=$(registered_item | sed 's|/.*||')
  path=$(dbus-send --session --print-reply --dest="$item" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:Menu |
    grep -o 'object path "[^"]*"' | sed 's/object path "\(.*\)"/\1/')
  [ -n "$path" ] || return 1
  dbus-send --session --print-reply --dest="$item" "$path" com.canonical.dbusmenu.GetLayout \
    int32:0 int32:-1 array:string: > "$work/layout.txt"
  # Each entry is a dict of properties; an entry whose "visible" is false is not shown.
  python3 - "$work/layout.txt" << 'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for entry in re.split(r'struct \{', text)[2:]:
    label = re.search(r'string "label"\s+variant\s+string "([^"]*)"', entry)
    hidden = re.search(r'string "visible"\s+variant\s+boolean false', entry)
    if label and not hidden:
        print(label.group(1))
PY
}

# host_calls METHOD: a host's call of METHOD (ContextMenu, Activate) on the program's item, at the
# icon's place; true when the program answers within 2 s, as a host expects of it.
host_calls() {
  local item
  item=$(registered_item | sed 's|/.*||')
  [ -n "$item" ] || return 1
  timeout 10 dbus-send --session --print-reply --reply-timeout=2000 --dest="$item" \
    /StatusNotifierItem "org.kde.StatusNotifierItem.$1" int32:$((screen_w - 20)) \
    int32:$((screen_h - 15)) > /dev/null
}

# two_context_menus: a host that shows no menu of its own calls ContextMenu for a right click,
# and again for a second click before the menu has closed, then Activate for a left click. Each
# call is answered at once and one menu of the program shows; sets X, Y, WIDTH and HEIGHT to it.
two_context_menus() {
  local call
  program_windows > "$work/windows.before"
  xdotool mousemove $((screen_w - 20)) $((screen_h - 15))
  for call in first second; do
    host_calls ContextMenu || fail "the $call ContextMenu call was not answered at once"
    poll "$react" new_window || fail "the $call ContextMenu call opened no menu"
  done
  host_calls Activate || fail "Activate with the menu open was not answered at once"
  sleep 0.5
  [ "$(comm -13 "$work/windows.before" <(program_windows) | wc -l)" -eq 1 ] ||
    fail "two ContextMenu calls left other than one menu open"
  eval "$(xdotool getwindowgeometry --shell "$(new_window)")"
}

# The host's bar, at the bottom of the screen, 30 pixels high; the icon is its rightmost one.
host_icon_shown() {
  [ "$(bright_pixels $((screen_w - 40)) $((screen_h - 30)) 40 30)" -gt 20 ]
}

# host_window_opened: a visible window of the host that was not there before.
host_windows() {
  xdotool search --onlyvisible --pid "$host_pid" 2> /dev/null | sort
}
new_host_window() {
  local w
  for w in $(comm -13 "$work/host.before" <(host_windows)); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$HEIGHT" -gt 20 ] && return 0
  done
  return 1
}

# tab_menu_entries: opens the tab menu and prints how many entries it shows (each entry of a
# menu is as high as the others), then closes it.
tab_menu_entries() {
  popup "$((panel_x + 8 + 25))" 96 3 || fail "a right click on the tab opened no menu"
  echo "$HEIGHT"
  xdotool key Escape
  poll "$react" no_new_window || fail "the tab menu stayed open after Escape"
}
no_new_window() {
  ! new_window
}

# ---- a D-Bus host, there from the start ----
start_host
poll "$start" xdotool search --pid "$host_pid" || fail "the D-Bus host did not start"
start_program
poll "$start" registered_item || fail "the icon did not register with the D-Bus host"
poll "$start" host_icon_shown || fail "the D-Bus host does not show the icon"
labels=$(host_menu_labels | paste -sd,)
[ "$labels" = "说明,退出" ] || fail "the menu handed to the D-Bus host holds \"$labels\""
one_entry_height=$(tab_menu_entries)

host_windows > "$work/host.before"
program_windows > "$work/windows.before"
xdotool mousemove $((screen_w - 20)) $((screen_h - 15))
sleep 0.2
xdotool click 3
poll "$react" new_host_window || fail "a right click on the icon opened no menu in the host"
import -window root "$work/host-menu.png"
! new_window || fail "the program opened a menu of its own besides the host's"
rm "$app_dir/data.db"
# "退出", the second of the two entries.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4))
sleep 0.2
xdotool click 1
ended_with_save

# ---- the same host calling ContextMenu twice: 退出 and SIGTERM end the program ----
# Each time the program is started again, its panel shows: the instance lock was released.
start_program
poll "$start" registered_item || fail "the icon did not register with the D-Bus host again"
two_context_menus
rm "$app_dir/data.db"
choose 2 "$tray_entries"
ended_with_save
start_program
poll "$start" registered_item || fail "the icon did not register after a restart"
two_context_menus
rm "$app_dir/data.db"
kill -TERM "$app_pid"
ended_with_save SIGTERM
start_program
stop_pid "$app_pid" "$start"
app_pid=""
stop_pid "$host_pid" 5

# ---- no notification area ----
start_program
three_entries_height=$(tab_menu_entries)
[ "$three_entries_height" -gt $((one_entry_height * 2)) ] ||
  fail "without a tray the tab menu is $three_entries_height high, as with a tray ($one_entry_height)"
popup "$((panel_x + 8 + 25))" 96 3 || fail "a right click on the tab opened no menu"
rm "$app_dir/data.db"
choose 3 3
ended_with_save

# ---- a D-Bus host that comes after the program ----
start_program
[ "$(tab_menu_entries)" -gt $((one_entry_height * 2)) ] || fail "the tab menu lacks 说明 and 退出"
start_host
poll "$start" registered_item || fail "the icon did not come to a D-Bus host started later"
poll "$start" host_icon_shown || fail "the D-Bus host started later does not show the icon"
tab_alone() {
  [ "$(tab_menu_entries)" -le $((one_entry_height + 2)) ]
}
poll "$react" tab_alone || fail "the tab menu still offers 说明 and 退出 with the icon shown"
labels=$(host_menu_labels | paste -sd,)
[ "$labels" = "说明,退出" ] || fail "the menu handed to the later host holds \"$labels\""
# The host goes while the program runs: the tab menu offers 说明 and 退出 again.
stop_pid "$host_pid" 5
tab_offers_tray_entries() {
  [ "$(tab_menu_entries)" -gt $((one_entry_height * 2)) ]
}
poll "$react" tab_offers_tray_entries ||
  fail "the tab menu lacks 说明 and 退出 after the D-Bus host went"
stop_pid "$app_pid" "$start"
app_pid=""

# ---- an XEmbed tray that comes after the program ----
start_tray() {
  setsid trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
    --transparent false >> "$work/trayer.log" 2>&1 &
  tray_pid=$!
  pids+=("$tray_pid")
}
start_program
start_tray
poll "$start" tray_geometry || fail "the icon did not come to an XEmbed tray started later"
# A right click there goes through the program's own menu: the same two entries.
open_tray_menu
[ "$HEIGHT" -le $((one_entry_height * 2 + 4)) ] && [ "$HEIGHT" -gt $((one_entry_height + 4)) ] ||
  fail "the XEmbed tray's menu is $HEIGHT high, not two entries of $one_entry_height"
xdotool key Escape
poll "$react" tab_alone || fail "the tab menu still offers 说明 and 退出 with the icon in the tray"
# 说明 while the help panel is open, with the focus in another program: the panel comes to the
# front with the focus.
open_tray_menu
program_windows > "$work/windows.before"
choose 1 "$tray_entries"
poll "$react" new_window_of_size 210 210 || fail "说明 from the tray opened no help panel"
help=$(new_window_of_size 210 210)
setsid xlogo -geometry 400x400+700+300 >> "$work/xlogo.log" 2>&1 &
pids+=("$!")
other_active() {
  local active
  active=$(xdotool getactivewindow 2> /dev/null) && [ "$active" != "$help" ] &&
    ! program_windows | grep -qx "$active"
}
poll "$start" other_active || fail "another program did not take the focus"
open_tray_menu
choose 1 "$tray_entries"
help_active() {
  [ "$(xdotool getactivewindow 2> /dev/null)" = "$help" ]
}
poll "$react" help_active || fail "a second 说明 left the focus in another program"
program_windows > "$work/windows.before"
xdotool key Escape
poll "$react" window_gone "$help" || fail "Esc did not close the help panel brought forward"
# The tray goes and comes back while the program runs: the tab menu takes the entries in the
# meantime, and the icon docks in the new tray.
stop_pid "$tray_pid" 5
poll "$react" tab_offers_tray_entries ||
  fail "the tab menu lacks 说明 and 退出 after the XEmbed tray went"
start_tray
poll "$start" tray_geometry || fail "the icon did not come back to a tray started again"
poll "$react" tab_alone || fail "the tab menu still offers 说明 and 退出 with the icon back"

echo "$label: passed"
