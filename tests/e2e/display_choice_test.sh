#!/usr/bin/env bash
# Where the program shows itself:
#   - with no X display (none named, or one that does not answer) it prints one line,
#     "velunor: no X display: ...", and ends with status 1, without a core dump and without
#     touching its directory;
#   - with an X display reachable it shows its panel there even when the environment asks for
#     Wayland.
#
# Usage: display_choice_test.sh PROGRAM
# Exit status 0: passed; 77: a tool is missing (reported as skipped); anything else: failed.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
label=display_choice_test

work=$(mktemp -d)
# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"

require Xvfb openbox xdotool xdpyinfo xprop setsid

clean_up_on_exit 20 logs

copy_program "$program"

# A display number that nothing serves: the first free one in the range.
free_display=""
for n in $(seq 900 999); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    free_display=":$n"
    break
  fi
done

for case in "no DISPLAY|" "a display nobody serves|$free_display"; do
  what=${case%%|*}
  display=${case#*|}
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${display:+DISPLAY=$display} \
    XDG_RUNTIME_DIR="$work/runtime" "$app_dir/velunor" > "$work/out.log" 2> "$work/err.log" ||
    status=$?
  [ "$status" -eq 1 ] || fail "with $what the program ended with status $status, not 1"
  [ "$(wc -l < "$work/err.log")" -eq 1 ] && grep -q '^velunor: no X display: ' "$work/err.log" ||
    fail "with $what the program said: $(cat "$work/err.log")"
  [ ! -s "$work/out.log" ] || fail "with $what the program wrote to its output"
  [ ! -e "$app_dir/data.db" ] || fail "with $what the program wrote data.db"
done

# An X display, and an environment that asks for Wayland.
start_wm "$screen_w" "$screen_h"
QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-velunor-test XDG_RUNTIME_DIR="$work/runtime" \
  "$app_dir/velunor" > "$work/velunor.log" 2>&1 &
app_pid=$!
poll 20 panel_window || fail "asked for Wayland, the program showed no panel on the X display"
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
[ "$X $Y" = "$panel_x 0" ] || fail "the panel is at $X,$Y, not in the top-right corner"

echo "$label: passed"
