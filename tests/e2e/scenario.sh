# The start of every end-to-end scenario: its options, its work directory and the driver that
# runs the program of one system (drivers/x11.sh: the Linux program; drivers/wine.sh: velunor.exe
# under Wine), which brings the session helpers (session.sh). Each driver defines the same verbs:
#   driver_require TOOL...           tools the scenario needs, with the driver's own; 77 if missing
#   clean_up_on_exit_of WHAT         on exit, ends the program and the display, keeps or removes
#                                    the work directory (finish_work, saying WHAT it keeps)
#   start_scene wm|tray              the display, openbox and, with "tray", trayer; Wine's server
#   start_beneath RRGGBB             a plain window beneath the panel's place that logs its clicks
#                                    to $work/beneath.log (click_target.cpp)
#   install_program DIR              the program copied into DIR, its own directory (app_dir)
#   start_program DIR [VAR=VALUE...] starts the program of DIR, with those variables; sets app_pid
#   stop_program WHAT                asks the program to end as the system asks it, for a save
#   year_up X Y                      in the edit window, moves the date box's year one on (its
#                                    first field at X Y)
#   close_by_click WINDOW DX DY WHAT clicks at DX DY from WINDOW's top-left corner, which must
#                                    close WINDOW
#   end_session                      ends the session as the system ends it for the program
#   close_program                    another program asks the program to end, without forcing
#   user_data_dir                    prints the per-user data directory (rescue copies)
#   can_lose_display                 true where the X server may be killed under the program
# and sets `start` and `react` (seconds for the program to start and to answer), `pause` (seconds
# between a pointer's move and its click) and `type_delay` (milliseconds between typed keys). The
# helpers of session.sh (menus, message boxes, the tray, what the panel shows, data.db) serve
# both: a driver overrides those its system needs done otherwise.
# A scenario also finds here what more than one of them does.
#
# Options, taken from the scenario's command line:
#   --driver x11|wine      the system (required)
#   --program PATH         the program: velunor or velunor.exe (required)
#   --click-target PATH    the built e2e_click_target (x11; under Wine it is built from source)
#   --build DIR            the Windows build tree, which holds the Wine prefix (wine)
#   --corpus DIR           the damaged data.db corpus, tests/data (data files)
# Source it after setting `scenario` (its name); it sets `label`, `work`, `here` (tests/e2e) and
# the options as driver, program, click_target, build and corpus.
# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # scenario comes from the sourcing script, which uses the
# options set here

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
driver=""
program=""
click_target=""
build=""
corpus=""
while [ $# -gt 0 ]; do
  case $1 in
    --driver) driver=$2 ;;
    --program) program=$2 ;;
    --click-target) click_target=$2 ;;
    --build) build=$2 ;;
    --corpus) corpus=$(realpath "$2") ;;
    *) echo "$scenario: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
case $driver in
  x11) label=${scenario}_test ;;
  wine) label=wine_${scenario}_test ;;
  *) echo "$scenario: --driver x11 or --driver wine" >&2; exit 2 ;;
esac
if [ ! -f "$program" ]; then
  echo "$label: $program is not built; skipped" >&2
  exit 77
fi
program=$(realpath "$program")

work=$(mktemp -d)
# shellcheck source=tests/e2e/drivers/x11.sh
source "$here/drivers/$driver.sh"

# show_and_close_help: with the tray menu open, "说明" opens the 210 x 210 help panel; its "退 出"
# closes it.
show_and_close_help() {
  choose 1 "$tray_entries"
  poll "$react" new_window_of_size 210 210 ||
    fail "the help panel did not open as a 210 x 210 window"
  local help
  help=$(new_window_of_size 210 210)
  import -window root "$work/help.png"
  # "退 出" at 40,168 in the group box at 5,5, 120 x 24.
  close_by_click "$help" $((5 + 40 + 60)) $((5 + 168 + 12)) "the help panel's \"退 出\""
}

# sample_data_db FILE: a data file made by the sqlite3 program with three pending items and one
# completed item.
sample_data_db() {
  make_data_db "$1"
  sqlite3 "$1" <<'SQL'
INSERT INTO [未完成] ([名称], [time], [备注]) VALUES
  ('期末考试', '2030年5月1日14时30分', '带准考证'),
  ('生日', '2031年1月2日', ''),
  ('Release 1.0', '2030年12月31日23时59分59秒', 'notes, with ''quotes''');
INSERT INTO [已完成] ([名称], [time], [备注]) VALUES ('旧事', '2020年2月29日8时', '已经完成');
SQL
}
