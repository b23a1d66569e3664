# Helpers for scripts that run the built program on a display of their own (Xvfb with the
# openbox window manager and a trayer notification area) and use it as a user does, with
# xdotool: menus, message boxes, list entries, the tray icon.
#
# Source it after setting `work` (a fresh directory for logs and screenshots) and `label` (the
# name that prefixes messages). It sets `pids` (helpers in start order) and `app_pid` (the
# program, once started: set it) and installs no trap of its own: the caller's EXIT trap calls
# session_cleanup.
# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # work and label come from the sourcing script, which uses
# the constants set here

pids=()
app_pid=""
# The screen, and the panel's left edge on it: the panel is 300 pixels wide, in the top-right
# corner.
screen_w=1920
screen_h=1080
panel_x=$((screen_w - 300))
# Seconds the program may take to answer a click or a key; longer under valgrind.
react=10

fail() {
  echo "$label: FAIL: $*" >&2
  describe_screen
  exit 1
}

# describe_screen: what was on the display when a step failed, for the failure's message: the
# program's windows, where the pointer and the focus were, and a screenshot (failure.png). Each
# question has a time limit, as the display may be what failed.
describe_screen() {
  [ -n "${DISPLAY:-}" ] && command -v xdotool > /dev/null || return 0
  local w
  if [ -n "$app_pid" ]; then
    for w in $(program_windows); do
      echo "$label: a window of the program: $w" \
        "\"$(timeout 5 xdotool getwindowname "$w" 2> /dev/null)\"" \
        "$(timeout 5 xdotool getwindowgeometry "$w" 2> /dev/null | tr -s ' \n' ' ')" >&2
    done
  fi
  echo "$label: pointer $(timeout 5 xdotool getmouselocation 2> /dev/null)," \
    "active window $(timeout 5 xdotool getactivewindow 2> /dev/null)," \
    "focus $(timeout 5 xdotool getwindowfocus 2> /dev/null)" >&2
  if [ -n "${work:-}" ] && command -v import > /dev/null; then
    timeout 10 import -window root "$work/failure.png" 2> /dev/null || true
  fi
}

# poll SECONDS COMMAND...: runs the command every 0.1 s until it succeeds; fails after SECONDS.
poll() {
  local tenths=$(($1 * 10))
  shift
  while ! "$@" > /dev/null 2>&1; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}

# stop_pid PID SECONDS: TERM, up to SECONDS for it to end, then KILL.
stop_pid() {
  local tenths=$(($2 * 10))
  kill -TERM "$1" 2> /dev/null || return 0
  while kill -0 "$1" 2> /dev/null && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  kill -KILL "$1" 2> /dev/null || true
}

# session_cleanup SECONDS: ends the program (SECONDS to save and end), then the helpers, newest
# first.
session_cleanup() {
  if [ -n "$app_pid" ]; then
    stop_pid "$app_pid" "$1"
    app_pid=""
  fi
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_pid "${pids[i]}" 3
  done
  wait 2> /dev/null || true
}

# require TOOL...: exits with 77 (skipped) when a tool is missing.
require() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      echo "$label: $tool is missing; scripts/install-deps test installs it" >&2
      exit 77
    fi
  done
}

# The display numbers the display is started at, FIRST-LAST (scripts/private-display --range); a
# script may set its own before starting one.
display_range=900-9899
session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# private_display WIDTH HEIGHT [LAUNCHER_OPTION...]: a display of its own at a free number in
# display_range, with what the options ask for (scripts/private-display: --wm, --tray,
# --tray-width, --xvfb), its logs in $work; the launcher is one of pids, and stops it all. Sets
# xvfb_pid; exports DISPLAY.
xvfb_pid=""
private_display() {
  local w=$1 h=$2 launcher
  shift 2
  # The last display's settings go first: the launcher's output file is made anew only once the
  # launcher runs, and the wait below must not read the old one meanwhile.
  rm -f "$work/display.env"
  "$session_root/scripts/private-display" --size "${w}x$h" --range "$display_range" \
    --logs "$work" "$@" > "$work/display.env" 2> "$work/display.log" &
  launcher=$!
  pids+=("$launcher")
  local tenths=600
  while ! grep -q '^XVFB_PID=' "$work/display.env" && kill -0 "$launcher" 2> /dev/null &&
    [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  grep -q '^XVFB_PID=' "$work/display.env" || return 1
  DISPLAY=$(sed -n 's/^DISPLAY=//p' "$work/display.env")
  xvfb_pid=$(sed -n 's/^XVFB_PID=//p' "$work/display.env")
  export DISPLAY
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

# server_state: whether the display's server still runs and answers, for a failure message.
server_state() {
  if kill -0 "$xvfb_pid" 2> /dev/null; then
    if xdpyinfo > /dev/null 2>&1; then
      echo "Xvfb answers"
    else
      echo "Xvfb runs but does not answer"
    fi
  else
    echo "Xvfb has ended"
  fi
}

# tray_geometry: sets X, Y, WIDTH and HEIGHT to trayer's window once it holds an icon (it shows,
# and grows to the width of the icons it holds).
tray_geometry() {
  local w
  for w in $(xdotool search --onlyvisible --class trayer 2> /dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -ge 16 ] && return 0
  done
  return 1
}

# start_wm WIDTH HEIGHT [XVFB_OPTION...]: the display and openbox on it.
start_wm() {
  local w=$1 h=$2 option options=()
  shift 2
  for option in "$@"; do
    options+=(--xvfb "$option")
  done
  private_display "$w" "$h" --wm "${options[@]}" ||
    fail "the display did not start: $(cat "$work/display.log")"
}

# start_desktop WIDTH HEIGHT [TRAY_OPTION...]: the display, openbox, and trayer at the bottom
# right, clear of the panel in the top-right corner; trayer as wide as its icons, or as the
# launcher's options say (--tray-width PIXELS).
start_desktop() {
  local w=$1 h=$2
  shift 2
  [ $# -gt 0 ] || set -- --tray
  private_display "$w" "$h" --wm "$@" ||
    fail "the display did not start: $(cat "$work/display.log")"
}

# finish_work STATUS WHAT: keeps the work directory, saying so with WHAT ("logs", "logs and
# screenshots"), when the run failed (not skipped) or VELUNOR_E2E_KEEP is set; else removes it.
finish_work() {
  if [ -n "${VELUNOR_E2E_KEEP:-}" ] || { [ "$1" -ne 0 ] && [ "$1" -ne 77 ]; }; then
    echo "$label: $2 kept in $work" >&2
  else
    chmod -R u+w "$work" 2> /dev/null || true
    rm -rf "$work"
  fi
}

# make_data_db FILE: an empty data file with the program's two tables, made the way any other
# program would make it; rows are added by the caller.
make_data_db() {
  local schema='([ID] INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, [名称] TEXT, [time] DATETIME, [备注] TEXT)'
  sqlite3 "$1" "CREATE TABLE [未完成] $schema; CREATE TABLE [已完成] $schema;"
}

# The visible windows of the program: the panel, the tray icon, and whatever menu, message box
# or edit window it has open.
program_windows() {
  xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | sort
}

# panel_window: the panel's window id.
panel_window() {
  xdotool search --onlyvisible --name '^Velunorv0\.7$' 2> /dev/null | head -n 1
}

# screen_region FILE X Y WIDTH HEIGHT: a crop of the screen as it is now.
screen_region() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${4}x${5}+${2}+${3}" +repage "$1"
}

# bright_pixels X Y WIDTH HEIGHT: how many pixels of that screen region are near white, the
# colour of every text the panel draws.
bright_pixels() {
  screen_region "$work/region.png" "$@"
  convert "$work/region.png" -colorspace gray -threshold 80% -format '%[fx:round(mean*w*h)]' info:
}

# text_point X Y WIDTH HEIGHT: prints "X Y", a screen point inside a stroke of the white text in
# that region (the centre of a 3x3 white square), or fails when the region holds none. Where the
# panel shows only its key colour it lets clicks through, so a click meant for a list entry has
# to land on its text.
text_point() {
  screen_region "$work/region.png" "$@"
  local found
  found=$(convert "$work/region.png" -colorspace gray -threshold 80% -morphology Erode Square:1 \
    txt:- | awk -F'[,:]' '/gray\(255\)|#FFFFFF/ {print $1, $2; exit}')
  [ -n "$found" ] || return 1
  echo "$((${found% *} + $1)) $((${found#* } + $2))"
}

# ---- what the panel shows and what a run leaves on disk ----

# pixel X Y: the colour of a screen pixel as RRGGBB.
pixel() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "1x1+$1+$2" -depth 8 -format '%[hex:p{0,0}]' info: | cut -c1-6
}

# check_see_through BENEATH HEIGHT: with the panel (HEIGHT high, short pending entries) over a
# window of colour BENEATH (RRGGBB) that logs its clicks to $work/beneath.log (click_target):
# where the panel has only its key colour the window beneath shows and a click there reaches it;
# the drawn parts are not see-through, and no pixel of the panel is pink. The screen is kept in
# $work/start.png.
check_see_through() {
  local beneath=${1^^} panel_h=$2 point got pink
  # Left of the clock's digits and right of the short list entries only key colour lies.
  for point in "$((screen_w - 295)) 60" "$((screen_w - 10)) 150"; do
    # shellcheck disable=SC2086
    got=$(pixel $point)
    [ "$got" = "$beneath" ] || fail "pixel at $point is $got, expected the window beneath ($beneath)"
  done
  # The grey tab labels show.
  [ "$(pixel $((panel_x + 10)) 90)" != "$beneath" ] || fail "the tab label is see-through"
  import -window root "$work/start.png"
  # Neither the key colour itself nor a blend of it around glyphs. (Text here is white, grey or
  # black over blue, where red never exceeds green.)
  pink=$(convert "$work/start.png" -crop "300x$panel_h+$panel_x+0" +repage \
    -depth 8 -format %c histogram:info: | tr -d ' ' |
    awk -F'[:(),]' '$3 - $4 >= 25 && $5 >= 150 {n += $1} END {print n + 0}')
  [ "$pink" -eq 0 ] || fail "$pink pink pixels on the panel"
  xdotool mousemove "$((screen_w - 295))" 60 click 1
  poll 5 grep -q "press $((screen_w - 295)) 60 1" "$work/beneath.log" ||
    fail "a click on a see-through pixel did not reach the window beneath"
}

# panel_geometry: X Y WIDTH HEIGHT of the program's panel on the screen; expect_panel: whether
# that is the one given.
panel_geometry() {
  local panel
  panel=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Velunorv0\.7$' 2> /dev/null |
    head -n 1)
  [ -n "$panel" ] || return 1
  xwininfo -id "$panel" | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
expect_panel() {
  [ "$(panel_geometry)" = "$1" ]
}

# panel_height PENDING_COUNT: the time area (112) and the list box: none when the list is empty,
# else 35 per entry plus 25, and 325 from 10 entries on.
panel_height() {
  if [ "$1" -eq 0 ]; then
    echo 112
  elif [ "$1" -ge 10 ]; then
    echo $((112 + 325))
  else
    echo $((112 + 35 * $1 + 25))
  fi
}

# names DATABASE TABLE: the names in ID order joined by "|", or "-" when the table is empty.
names() {
  sqlite3 -readonly "$1" "SELECT CASE WHEN count(*) = 0 THEN '-' ELSE group_concat(名称, '|') END
                          FROM (SELECT 名称 FROM [$2] ORDER BY ID)"
}
count_names() {  # count_names LIST: how many names a "|"-joined list holds
  if [ "$1" = "-" ]; then echo 0; else echo $(($(tr -cd '|' <<< "$1" | wc -c) + 1)); fi
}

# check_saved CASE DIR ORIGINAL KEPT PENDING COMPLETED: what a run left in DIR, where data.db
# started as a copy of ORIGINAL: a sound data.db with those PENDING and COMPLETED names (as
# names gives them), no temp file of a save, and, when KEPT is "kept", ORIGINAL kept beside it
# byte for byte as data.db.unreadable-YYYYMMDD-HHMMSS (none when it is "replaced").
check_saved() {
  local case=$1 dir=$2 original=$3 kept=$4 pending=$5 completed=$6
  [ -f "$dir/data.db" ] || fail "$case: no data.db after the run"
  local check
  check=$(sqlite3 -readonly "$dir/data.db" "PRAGMA integrity_check")
  [ "$check" = ok ] || fail "$case: the saved data.db fails its integrity check: $check"
  local got
  got=$(names "$dir/data.db" 未完成)
  [ "$got" = "$pending" ] || fail "$case: saved pending items '$got', expected '$pending'"
  got=$(names "$dir/data.db" 已完成)
  [ "$got" = "$completed" ] || fail "$case: saved completed items '$got', expected '$completed'"

  local leftovers=("$dir"/data.db.saving-*)
  [ ! -e "${leftovers[0]}" ] || fail "$case: a save left ${leftovers[*]##*/}"
  local copies=("$dir"/data.db.unreadable-*)
  [ -e "${copies[0]}" ] || copies=()
  if [ "$kept" = kept ]; then
    [ "${#copies[@]}" -eq 1 ] || fail "$case: ${#copies[@]} kept copies of the unreadable file"
    [[ ${copies[0]##*/} =~ ^data\.db\.unreadable-[0-9]{8}-[0-9]{6}$ ]] ||
      fail "$case: the unreadable file was kept as ${copies[0]##*/}"
    cmp -s "$original" "${copies[0]}" || fail "$case: the kept file differs from the original"
  else
    [ "${#copies[@]}" -eq 0 ] || fail "$case: a readable file was kept as ${copies[*]##*/}"
  fi
}

# ---- what a user does ----

# new_window: prints a visible window of the program, other than the panel, that was not there
# when $work/windows.before was written. (A list of the windows taken while the window manager
# handles one of them can leave it out: the panel, missed then, must not pass for a menu.)
new_window() {
  local w
  for w in $(comm -13 "$work/windows.before" <(program_windows)); do
    if [ "$(xdotool getwindowname "$w" 2> /dev/null)" != "Velunorv0.7" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# popup X Y BUTTON: clicks there and waits for a window of the program to open (a menu, most
# often); sets X, Y, WIDTH and HEIGHT to its geometry. A click that comes before
# the program has caught up with the pointer's arrival can go unanswered, so it is tried again
# when nothing opens.
popup() {
  local attempt
  program_windows > "$work/windows.before"
  for attempt in 1 2 3; do
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool click "$3"
    if poll "$react" new_window; then
      eval "$(xdotool getwindowgeometry --shell "$(new_window)")"
      return 0
    fi
    echo "$label: no window opened after click $attempt at $1,$2; trying again" >&2
  done
  return 1
}

# choose K N: clicks the K-th of the N entries (from 1) of the menu that popup opened.
choose() {
  local x=$((X + WIDTH / 2)) y=$((Y + HEIGHT * (2 * $1 - 1) / (2 * $2)))
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool click 1
}

# new_window_of_size WIDTH HEIGHT: prints a window of the program of that size that was not there
# when $work/windows.before was written.
new_window_of_size() {
  local w
  for w in $(comm -13 "$work/windows.before" <(program_windows)); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

window_gone() {
  ! program_windows | grep -qx "$1"
}

message_box() {
  xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2> /dev/null | head -n 1 |
    grep .
}
box_active() {
  [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ] || {
    xdotool windowactivate "$1" 2> /dev/null
    false
  }
}
# answer_ok CAPTION: presses Return in the message box with that caption, which takes OK, the
# default button. Under Wine on a loaded machine a box that has only just become the active
# window now and then drops the key; while the box stays open and active, Return is pressed
# again, up to three times, with a word in the log.
answer_ok() {
  poll "$react" message_box "$1" || fail "no message box \"$1\" appeared"
  local box attempt
  box=$(message_box "$1")
  for attempt in 1 2 3; do
    ! window_gone "$box" || return 0
    poll "$react" box_active "$box" || fail "the message box \"$1\" did not take the focus"
    xdotool key Return
    poll 5 window_gone "$box" && return 0
    echo "$label: the message box \"$1\" stayed open after Return $attempt; trying again" >&2
  done
  fail "the message box \"$1\" stayed open after Return"
}

# The list box starts at y 112 below the time area and shows one entry every 35 pixels.
entry_top() {
  echo $((112 + 35 * ($1 - 1)))
}
# open_list_menu K: selects the K-th entry with a left click on its text and opens the list
# menu on it with a right click there.
open_list_menu() {
  local point
  poll "$react" text_point "$panel_x" "$(entry_top "$1")" 300 35 || fail "entry $1 shows no text"
  point=$(text_point "$panel_x" "$(entry_top "$1")" 300 35)
  # shellcheck disable=SC2086
  xdotool mousemove $point
  sleep 0.2
  xdotool click 1
  # shellcheck disable=SC2086
  popup $point 3 || fail "a right click on entry $1 opened no menu"
}
# The list menu of a pending entry: 修改, 开始倒计时, 删除, 详情, 完成.
list_entries=5

# open_tray_menu: a right click on the tray icon, the only icon trayer holds.
open_tray_menu() {
  # On a busy machine the tray may be laying out its icon again for a moment: wait for it.
  poll "$react" tray_geometry || fail "the tray icon is gone"
  popup "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" 3 || fail "the tray icon opened no menu"
}
# The tray menu: 说明, 退出.
tray_entries=2

# The parts of the panel that only a countdown draws: the stop label "停止" and the time-left
# text "剩余:...", at the top right and the top left of the time area.
stop_label=("$((panel_x + 264))" 8 24 24)
time_left=("$((panel_x + 16))" 8 144 24)
# The date label, which shows the counted item's name during a countdown, right-aligned; below the
# clock's digits.
name_label=("$((panel_x + 160))" 86 136 24)
time_label=("$((panel_x + 60))" 20 180 60)
countdown_shown() {
  [ "$(bright_pixels "${stop_label[@]}")" -gt 20 ] &&
    [ "$(bright_pixels "${time_left[@]}")" -gt 20 ]
}

# start_session_bus: a D-Bus session bus of the script's own, so that nothing of the machine's
# session (a tray host, a screen reader) takes part; exports DBUS_SESSION_BUS_ADDRESS. It ends
# after everything else.
start_session_bus() {
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3> "$work/bus.address" 4> "$work/bus.pid" 2> "$work/bus.log" ||
    fail "the session bus did not start: $(cat "$work/bus.log")"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
  pids=("$(head -n 1 "$work/bus.pid")" "${pids[@]}")
}

# program_ends SECONDS WHAT: the program ends within SECONDS of WHAT, with status 0. A script may
# name in on_program_end a function that is given the status first.
on_program_end=""
program_ends() {
  local tenths=$(($1 * 10)) status=0
  while kill -0 "$app_pid" 2> /dev/null; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || fail "the program did not end within $1 s of $2"
    sleep 0.1
  done
  wait "$app_pid" || status=$?
  app_pid=""
  [ -z "$on_program_end" ] || "$on_program_end" "$status"
  [ "$status" -eq 0 ] || fail "the program ended with status $status after $2"
}

# Functions a script adds to run on exit once the program and the helpers have ended, before the
# work directory is kept or removed.
exit_hooks=()
run_exit_hooks() {
  local hook
  for hook in "${exit_hooks[@]}"; do
    "$hook" || true
  done
}

# clean_up_on_exit SECONDS WHAT: on exit, ends the program (SECONDS to save) and the helpers, runs
# the exit hooks, then keeps the work directory or removes it (finish_work, saying WHAT it keeps).
clean_up_on_exit() {
  cleanup_seconds=$1
  cleanup_what=$2
  trap 'status=$?; trap - EXIT; session_cleanup "$cleanup_seconds"; run_exit_hooks; finish_work "$status" "$cleanup_what"' EXIT
}

# copy_program PROGRAM: the program copied into $work/app, its own directory; sets app_dir.
copy_program() {
  app_dir="$work/app"
  mkdir "$app_dir"
  cp "$1" "$app_dir/velunor"
}
