# The end-to-end driver of the Linux program (the Qt build's velunor) on a private X display; the
# verbs every driver defines are listed in tests/e2e/scenario.sh. The program runs with its data
# directory and its runtime directory inside the work directory, in the C.UTF-8 locale.
#
# With VELUNOR_UNDER_VALGRIND=1 the program runs under valgrind's memcheck: the run then also
# fails on an invalid read or write, a use of an undefined value or a definite leak (errors in the
# system's libraries listed in valgrind.supp aside), and every wait is longer.
# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # work, label, here and the options come from scenario.sh,
# which uses the settings made here

# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"
start=20
pause=0.2
type_delay=40
under_valgrind=""
if [ "${VELUNOR_UNDER_VALGRIND:-0}" = 1 ]; then
  under_valgrind=1
  react=90
  start=240
fi

driver_require() {
  require Xvfb openbox xdotool xdpyinfo xwininfo xprop setsid "$@"
  [ -z "$under_valgrind" ] || require valgrind
}

clean_up_on_exit_of() {
  clean_up_on_exit "$start" "$1"
}

# start_scene wm|tray: with "wm", openbox alone.
start_scene() {
  if [ "${1:-}" = tray ]; then
    require trayer
    start_desktop "$screen_w" "$screen_h"
  else
    start_wm "$screen_w" "$screen_h"
  fi
}

start_beneath() {
  "$click_target" 1500 0 420 600 "$1" > "$work/beneath.log" 2>&1 &
  pids+=($!)
  poll 10 grep -q ready "$work/beneath.log" || fail "the window beneath did not appear"
}

# install_program DIR: sets app_dir and app_name (the executable's name in it).
install_program() {
  app_dir=$1
  app_name=velunor
  mkdir -p "$app_dir"
  cp "$program" "$app_dir/$app_name"
}

# start_program DIR [VAR=VALUE...]: the variables given come after the driver's own, and so
# replace them.
start_program() {
  local dir=$1 command
  shift
  [ -d "$work/runtime" ] || mkdir -m 700 "$work/runtime"
  command=("$dir/velunor")
  if [ -n "$under_valgrind" ]; then
    # A child that libdbus forks to look for a session bus runs none of the program's code; only
    # the program itself is checked.
    command=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
      --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=40
      --child-silent-after-fork=yes
      --suppressions="$here/valgrind.supp" --log-file="$work/valgrind.log" "${command[@]}")
  fi
  env LC_ALL=C.UTF-8 LANGUAGE='' XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" "$@" \
    "${command[@]}" >> "$work/velunor.log" 2>&1 &
  app_pid=$!
}

# stop_program WHAT: SIGTERM, which the program takes as the session's end.
stop_program() {
  kill -TERM "$app_pid"
  program_ends "$start" "$1"
}

# end_session: SIGTERM, what the system sends every program when the session ends.
end_session() {
  kill -TERM "$app_pid"
}

# close_program: SIGTERM, as kill sends it.
close_program() {
  kill -TERM "$app_pid"
}

# user_data_dir: the per-user data directory, where the program writes its rescue copies.
user_data_dir() {
  echo "$work/data/velunor"
}

# can_lose_display: the X server may be killed under the program (kill_display).
can_lose_display() {
  true
}

# valgrind_verdict STATUS: what valgrind found, and a failure when it found errors.
valgrind_verdict() {
  grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost" "$work/valgrind.log" >&2 ||
    true
  [ "$1" -ne 99 ] || fail "valgrind found errors: see $work/valgrind.log"
}
[ -z "$under_valgrind" ] || on_program_end=valgrind_verdict

# year_up X Y: Tab from the name box to the date box, whose first field, the year, takes the
# focus with it.
year_up() {
  local key
  for key in Tab Up; do
    xdotool key "$key"
    sleep "$pause"
  done
}

close_by_click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$((X + $2))" "$((Y + $3))"
  sleep "$pause"
  xdotool click 1
  poll "$react" window_gone "$1" || fail "$4 did not close its window"
}
