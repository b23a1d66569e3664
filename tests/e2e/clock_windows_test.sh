#!/usr/bin/env bash
# The clock of the Linux program under openbox without a compositor, where its digits are small
# windows of their own over the panel:
#   - a left or a right click on a stroke of the clock is the panel's: neither the window beneath
#     nor the desktop's menu (openbox opens one for a right click on the root window) gets it;
#   - a window put over the panel covers the clock;
#   - the panel raised over that window shows the clock again;
#   - minimized, the clock goes with the panel, and comes back with it.
#
# Usage: clock_windows_test.sh --driver x11 --program PROGRAM --click-target CLICK_TARGET
# Exit status 0: passed; 77: the program is not built or a tool is missing (reported as skipped);
# anything else: failed. The logs and screenshots are kept when it fails, or always with
# VELUNOR_E2E_KEEP set.
set -euo pipefail

scenario=clock_windows
# shellcheck source=tests/e2e/scenario.sh
source "$(dirname "$0")/scenario.sh"
driver_require import convert xlogo xwininfo
clean_up_on_exit_of "logs and screenshots"

display_range=200-899
start_scene wm
beneath=3366cc
start_beneath "$beneath"
install_program "$work/app"

clock_drawn() {
  [ "$(bright_pixels "${time_label[@]}")" -gt 20 ]
}
pixel_is() {
  [ "$(pixel "$1" "$2")" = "$3" ]
}
# viewable_windows: how many of the root window's children are on the screen.
viewable_windows() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    if xwininfo -id "$id" | grep -q IsViewable; then echo "$id"; fi
  done | wc -l
}

# Without a data.db: the time area alone.
start_program "$app_dir"
poll "$start" expect_panel "$panel_x 0 300 112" ||
  fail "panel at $(panel_geometry || echo nowhere), expected $panel_x 0 300 112"
poll "$react" clock_drawn || fail "the clock does not show"
import -window root "$work/start.png"
# clock_look: the pixel signature of the whole clock on the screen now.
clock_look() {
  import -window root -crop "${time_label[2]}x${time_label[3]}+${time_label[0]}+${time_label[1]}" \
    +repage "$work/clock.png"
  identify -format '%#' "$work/clock.png"
}
clock_looks_other_than() {
  [ "$(clock_look)" != "$1" ]
}
# clock_point: waits for a tick (the program's ticks keep their own phase, not the wall clock's
# seconds), then sets clock_x and clock_y to a stroke of the hours' last digit or the colon after
# them and keeps the clock's look in look_before. The clock's text is centred, so a digit of
# another width at the next tick moves every stroke by a pixel or more.
clock_point() {
  local point first
  first=$(clock_look)
  poll 3 clock_looks_other_than "$first" || fail "the clock does not tick"
  point=$(text_point "${time_label[0]}" "${time_label[1]}" 50 "${time_label[3]}") ||
    fail "no stroke of the clock found"
  clock_x=${point% *}
  clock_y=${point#* }
  look_before=$(clock_look)
}

# On a busy machine the screenshot and the click may straddle a tick. Only a click with no tick
# between the screenshot before it and the one just after it tells whether the clock swallows
# clicks; otherwise it is tried again.
shown_before=$(viewable_windows)
for button in 1 3; do
  for attempt in 1 2 3 4 5 6 7 8; do
    clock_point
    presses=$(wc -l < "$work/beneath.log")
    xdotool mousemove "$clock_x" "$clock_y" click "$button"
    look_after=$(clock_look)
    sleep "$pause"
    [ "$(viewable_windows)" -eq "$shown_before" ] || fail "a click $button on the clock opened a menu"
    if [ "$look_after" = "$look_before" ]; then
      if tail -n +"$((presses + 1))" "$work/beneath.log" | grep -q "^press "; then
        fail "a click $button on the clock went through the panel"
      fi
      break
    fi
    echo "the clock ticked around click $button (attempt $attempt); clicking again" >&2
    [ "$attempt" -lt 8 ] || fail "the clock ticked around every click $button"
  done
done

cover=00AA00
xlogo -bg "#$cover" -fg "#$cover" -geometry "320x240+$((panel_x - 20))+0" > /dev/null 2>&1 &
pids+=($!)
poll "$react" pixel_is "$clock_x" "$clock_y" "$cover" ||
  fail "the clock shows over a window that covers the panel"
import -window root "$work/covered.png"
panel_id=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Velunorv0\.7$' | head -n 1)
xdotool windowactivate "$panel_id"
poll "$react" pixel_is "$clock_x" "$clock_y" FFFFFF ||
  fail "the clock does not show with the panel raised over another window"
kill "${pids[-1]}"

xdotool windowminimize "$panel_id"
poll "$react" pixel_is "$clock_x" "$clock_y" "${beneath^^}" ||
  fail "the clock stays on the screen with the panel minimized"
xdotool windowactivate "$panel_id"
poll "$react" pixel_is "$clock_x" "$clock_y" FFFFFF ||
  fail "the clock does not come back with the panel"
poll "$react" clock_drawn || fail "the clock does not show after the panel came back"
stop_program "the end asked for"
