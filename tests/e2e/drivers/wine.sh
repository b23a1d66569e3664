# The end-to-end driver of velunor.exe under Wine, on a private X display, as on a Chinese Windows;
# the verbs every driver defines are listed in tests/e2e/scenario.sh. Wine's helpers (its prefix
# in the build tree, its server, the program's windows and its tray icon as Wine shows them) are
# those of windows/wine_session.sh. The scenarios share one Wine prefix whose desktop is tied to
# one display, so they run one at a time.
# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # work, label, here and the options come from scenario.sh,
# which uses the settings made here

# shellcheck source=tests/e2e/windows/wine_session.sh
source "$here/windows/wine_session.sh"
start=40
stop_seconds=30
# Wine takes longer to show a window that will take a click, the more so on a loaded machine.
pause=0.3
type_delay=60

driver_require() {
  require Xvfb openbox trayer xdotool xdpyinfo xwininfo xprop setsid wine c++ "$@"
}

clean_up_on_exit_of() {
  wine_clean_up_on_exit "$1"
}

# start_scene wm|tray: trayer always, as the program is ended from its tray menu.
start_scene() {
  start_wine_desktop "$screen_w" "$screen_h"
  start_wine
}

# start_beneath RRGGBB: the window is a Linux X program, built here from its source as the
# Windows build has none.
start_beneath() {
  c++ -O1 -o "$work/click_target" "$here/click_target.cpp" -lX11 2> "$work/click_target.log" ||
    fail "could not build the window beneath: $(cat "$work/click_target.log")"
  "$work/click_target" 1500 0 420 600 "$1" > "$work/beneath.log" 2>&1 &
  pids+=($!)
  poll 10 grep -q ready "$work/beneath.log" || fail "the window beneath did not appear"
}

install_program() {
  app_dir=$1
  app_name=velunor.exe
  mkdir -p "$app_dir"
  cp "$program" "$app_dir/$app_name"
}

# start_program DIR [VAR=VALUE...]: the variables go into the environment Wine passes on.
start_program() {
  local dir=$1
  shift
  env "$@" wine "$dir/velunor.exe" >> "$work/velunor.log" 2>&1 < /dev/null &
  app_pid=$!
}

# stop_program WHAT: the tray menu's "退出", as a Windows session asks a program of the tray to
# end only through its windows.
stop_program() {
  open_tray_menu
  choose 2 "$tray_entries"
  program_ends "$stop_seconds" "\"退出\" ($1)"
}

# year_up X Y: a click on the date box's first field, the year, selects it: Wine's date picker
# selects no field when it takes the focus by Tab.
year_up() {
  xdotool mousemove "$1" "$2"
  sleep "$pause"
  xdotool click 1
  sleep "$pause"
  xdotool key Up
  sleep "$pause"
}

# close_by_click WINDOW DX DY WHAT: a window Wine has only just mapped may not take the first
# click yet, nor be where it ends up: up to three, each at the window's place then.
close_by_click() {
  click_until_gone "$@"
}

# end_session: the Windows session ends: wineboot sends each top-level window WM_QUERYENDSESSION
# and then WM_ENDSESSION, as Windows does at a log-off, and waits for the answers. It runs beside
# the scenario, which watches the program end.
end_session() {
  { wineboot --end-session < /dev/null; echo "wineboot: $?"; } >> "$work/end-session.log" 2>&1 &
  pids+=($!)
}

# close_program: taskkill without /f, which posts WM_CLOSE to each top-level window of the
# program, message boxes included.
close_program() {
  wine taskkill /im velunor.exe >> "$work/taskkill.log" 2>&1 < /dev/null ||
    fail "taskkill found no velunor.exe: $(cat "$work/taskkill.log")"
}

# user_data_dir: %LOCALAPPDATA%\Velunor in the Wine prefix, where the program writes its rescue
# copies.
user_data_dir() {
  echo "$build/wine-x11/drive_c/users/${USER:-$(id -un)}/AppData/Local/Velunor"
}

# can_lose_display: no: Windows has no X display to lose.
can_lose_display() {
  false
}
