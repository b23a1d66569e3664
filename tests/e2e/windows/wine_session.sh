# Helpers for scripts that run the Windows program (velunor.exe of the cross build) under Wine on
# a display of their own, on top of tests/e2e/session.sh's: Wine's server kept running on that
# display ("warm", as on a desktop where Wine has been used before), as on a Chinese Windows
# (zh_CN locale, code page 936).
#
# Source it after setting `work`, `label` and `build` (the Windows build tree). The programs run
# in the prefix BUILD/wine-x11 (scripts/wine-run --display): one script at a time, since the
# prefix's desktop keeps the display it was started on until its server ends.
# shellcheck shell=bash
# shellcheck disable=SC2154  # work, label and build come from the sourcing script

wine_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_root=$(cd "$wine_here/../../.." && pwd)
# shellcheck source=tests/e2e/session.sh
source "$wine_here/../session.sh"

# Wine is slower to start and to answer than a native program, the more so on a loaded machine.
react=20
wine_server_started=""

# start_wine_desktop WIDTH HEIGHT: the display, openbox, and trayer at the bottom right, as
# start_desktop has them, but with trayer of a fixed width. Wine routes a click on a docked icon
# through its own record of trayer's windows, which it takes when the icon docks and does not
# follow when trayer then grows to fit the icon: clicks on the icon would miss it.
start_wine_desktop() {
  start_desktop "$1" "$2" --tray-width 64
}

# tray_geometry: sets X, Y, WIDTH and HEIGHT to the tray icon docked in trayer: Wine's desktop
# process (explorer.exe) holds it, and no other window of that process shows.
tray_geometry() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^explorer\.exe$' 2> /dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -ge 16 ] && [ "$Y" -ge $((screen_h - 32)) ] && return 0
  done
  return 1
}

# start_wine: Wine's environment for the display started before (DISPLAY), a fresh server for
# the prefix, kept running, with Wine's own desktop processes (explorer, services) up.
start_wine() {
  local env
  env=$("$wine_root/scripts/wine-run" "$build" --display --env) ||
    fail "could not make the Wine prefix"
  eval "$env" 2> /dev/null  # bash warns that its own locale cannot change; wine finds it
  # A server left by an earlier run holds another display.
  wineserver -k 2> /dev/null || true
  wineserver -w 2> /dev/null || true
  wineserver -p
  wine_server_started=1
  wineboot > "$work/wineboot.log" 2>&1 < /dev/null || fail "wineboot failed: $(cat "$work/wineboot.log")"
}

# stop_wine: ends the program, if it still runs, then every process of the prefix and its server.
stop_wine() {
  if [ -n "$app_pid" ]; then
    stop_pid "$app_pid" 5
    app_pid=""
  fi
  if [ -n "$wine_server_started" ]; then
    wineserver -k 2> /dev/null || true
    wineserver -w 2> /dev/null || true
    wine_server_started=""
  fi
}

# wine_clean_up_on_exit WHAT: on exit, ends the program and Wine, then the display's helpers, runs
# the exit hooks, and keeps the work directory or removes it (finish_work, saying WHAT it keeps).
wine_clean_up_on_exit() {
  wine_cleanup_what=$1
  trap 'status=$?; trap - EXIT; stop_wine; session_cleanup 3; run_exit_hooks; finish_work "$status" "$wine_cleanup_what"' EXIT
}

# copy_exe EXE: the program copied into $work/app, its own directory; sets app_dir.
copy_exe() {
  app_dir="$work/app"
  mkdir -p "$app_dir"
  cp "$1" "$app_dir/velunor.exe"
}

# start_windows_program EXE: starts a Windows program under Wine; sets app_pid, which is the
# Windows process itself (wine execs into it), so that xdotool's --pid finds its windows and
# `wait` gets its exit code.
start_windows_program() {
  wine "$1" >> "$work/velunor.log" 2>&1 < /dev/null &
  app_pid=$!
}
# start_exe: the program in its directory (copy_exe).
start_exe() {
  start_windows_program "$app_dir/velunor.exe"
}

# The visible windows of the program: those with its _NET_WM_PID and those of its class (the
# exe's name). Wine leaves _NET_WM_PID off the windows the window manager does not manage, such
# as menus, while xdotool's class search misses some managed ones, such as message boxes.
program_windows() {
  {
    xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null
    xdotool search --onlyvisible --classname '^velunor\.exe$' 2> /dev/null
  } | sort -u
}

# open_tray_menu: a right click on the tray icon, the only icon trayer holds. The pointer does
# not rest on the icon before the click: Wine's tray shows the icon's tip under a resting pointer,
# and the click would land on the tip.
open_tray_menu() {
  local attempt x y
  poll "$react" tray_geometry || fail "the tray icon is gone"
  x=$((X + WIDTH / 2))
  y=$((Y + HEIGHT / 2))
  program_windows > "$work/windows.before"
  for attempt in 1 2 3; do
    xdotool mousemove "$x" "$y" click 3
    if poll 5 new_window; then
      eval "$(xdotool getwindowgeometry --shell "$(new_window)")"
      return 0
    fi
    echo "$label: no menu opened after right click $attempt on the tray icon; trying again" >&2
    xdotool mousemove 0 "$((screen_h / 2))"
    sleep 1
  done
  fail "the tray icon opened no menu"
}

# click_until_gone WINDOW DX DY WHAT: clicks at DX DY from WINDOW's top-left corner until it has
# closed, up to three times: a window Wine has only just mapped may not take the first click yet,
# nor be where it ends up; its place is read again before each click.
click_until_gone() {
  local attempt
  for attempt in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove "$((X + $2))" "$((Y + $3))"
    sleep 0.3
    xdotool click 1
    poll 5 window_gone "$1" && return 0
    echo "$label: the window stayed open after click $attempt on $4; trying again" >&2
  done
  fail "$4 did not close its window"
}
