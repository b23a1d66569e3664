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

# wine_clean_up_on_exit WHAT: on exit, ends the program and Wine, then the display's helpers, and
# keeps the work directory or removes it (finish_work, saying WHAT it keeps).
wine_clean_up_on_exit() {
  wine_cleanup_what=$1
  trap 'status=$?; trap - EXIT; stop_wine; session_cleanup 3; finish_work "$status" "$wine_cleanup_what"' EXIT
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

# panel_geometry: X Y WIDTH HEIGHT of the panel on the screen.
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
