#!/usr/bin/env bash
# The windows as window managers and taskbars see them, under a stacking window manager (openbox)
# and a tiling one (i3), each on a display of its own: the panel stands in the top-right corner
# at its own size, which it asks for as both its minimum and maximum size (what makes a tiling
# manager float a window); the form of "新增目标" opens at its own size too, titled with its
# caption and transient for the panel; both carry the program's icon.
#
# Usage: tiling_test.sh PROGRAM
# Exit status 0: passed; 77: a tool is missing (reported as skipped); anything else: failed.
# The logs and screenshots are kept when it fails, or always with VELUNOR_E2E_KEEP set.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
label=tiling_test

work=$(mktemp -d)
# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"

require Xvfb openbox i3 xdotool xdpyinfo xprop xwininfo import convert sqlite3 setsid

start=20

clean_up_on_exit "$start" "logs and screenshots"
unset DBUS_SESSION_BUS_ADDRESS

copy_program "$program"

# The panel with one pending item: the time area and a list of one entry.
panel="$panel_x 0 300 $(panel_height 1)"

# size_hints WINDOW: "MIN_W MIN_H MAX_W MAX_H" from its WM_NORMAL_HINTS, empty parts when unset.
size_hints() {
  xprop -id "$1" WM_NORMAL_HINTS | awk '
    /minimum size/ {min = $(NF - 2) " " $NF} /maximum size/ {max = $(NF - 2) " " $NF}
    END {print min, max}'
}

for wm in openbox i3; do
  option=--wm
  [ "$wm" = openbox ] || option=--$wm
  private_display "$screen_w" "$screen_h" "$option" ||
    fail "$wm: the display did not start: $(cat "$work/display.log")"
  launcher=${pids[-1]}
  rm -f "$app_dir/data.db"
  make_data_db "$app_dir/data.db"
  sqlite3 "$app_dir/data.db" "INSERT INTO [未完成] ([名称], [time], [备注]) VALUES ('期末考试', '2030年5月1日14时30分', '');"
  LC_ALL=C.UTF-8 XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    "$app_dir/velunor" >> "$work/velunor-$wm.log" 2>&1 &
  app_pid=$!
  poll "$start" panel_window || fail "$wm: the panel did not appear"
  # i3 floats a window inside a frame of its own (a border and a title), the frame where the
  # window asked to be: the panel may stand that far from the corner there, never tiled.
  in_corner() {
    local x y w h
    read -r x y w h <<< "$(panel_geometry)"
    [ "$w $h" = "300 $(panel_height 1)" ] && [ "$x" -ge "$panel_x" ] &&
      [ "$x" -le $((panel_x + 2)) ] && [ "$y" -ge 0 ] && [ "$y" -le 20 ]
  }
  if [ "$wm" = openbox ]; then
    poll "$react" expect_panel "$panel" || fail "$wm: the panel is at $(panel_geometry), not $panel"
  else
    poll "$react" in_corner || {
      import -window root "$work/$wm.png"
      fail "$wm: the panel is at $(panel_geometry), not floating at $panel"
    }
  fi
  read -r _ _ width height <<< "$panel"
  hints=$(size_hints "$(panel_window)")
  [ "$hints" = "$width $height $width $height" ] ||
    fail "$wm: the panel asks for the minimum and maximum sizes \"$hints\", not its own size"

  read -r x y _ _ <<< "$(panel_geometry)"
  popup "$((x + 33))" "$((y + 96))" 3 || fail "$wm: a right click on the tab opened no menu"
  program_windows > "$work/windows.before"
  choose 1 3
  poll "$react" new_window_of_size 221 309 || {
    import -window root "$work/$wm-form.png"
    fail "$wm: the form did not open at its own size"
  }
  import -window root "$work/$wm-form.png"
  # What a taskbar reads: both windows carry an icon of their own, and the form, titled with its
  # caption, belongs to the panel.
  form=$(new_window_of_size 221 309)
  for window in "$(panel_window)" "$form"; do
    xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' ||
      fail "$wm: window $window carries no icon of the program's"
  done
  xprop -id "$form" _NET_WM_NAME | grep -qF '= "新 增 项 目"' ||
    fail "$wm: the form's title is $(xprop -id "$form" _NET_WM_NAME)"
  [ "$(xprop -id "$form" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*')" = \
    "$(printf '0x%x' "$(panel_window)")" ] ||
    fail "$wm: the form is not transient for the panel: $(xprop -id "$form" WM_TRANSIENT_FOR)"
  xdotool key Escape
  stop_pid "$app_pid" "$start"
  app_pid=""
  stop_pid "$launcher" 5
done

echo "$label: passed"
