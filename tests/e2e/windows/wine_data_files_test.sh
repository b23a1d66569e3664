#!/usr/bin/env bash
# velunor.exe under Wine on data files it did not write, on a display of its own (Xvfb with
# openbox and trayer):
#   - a data.db written by the sqlite3 program with odd forms (times in other notations and in
#     full-width digits, NULLs, numbers and blobs, IDs out of order, text that is not UTF-8):
#     the panel shows its pending items, and after "退出" the file holds them in the program's
#     own forms;
#   - each file of the damaged data.db corpus (tests/data, described by its manifest.txt), as on
#     Linux: the program starts, its list shows the pending items it could read, "退出" ends it
#     with status 0, the saved data.db holds every row it read, and a file it could not read in
#     full is kept beside it, byte for byte, as data.db.unreadable-*.
#
# Usage: wine_data_files_test.sh VELUNOR_EXE BUILD_DIR CORPUS_DIR
# Exit status 0: passed; 77: the program is not built or a tool is missing (skipped); else failed.
# The logs are kept when it fails, or always with VELUNOR_E2E_KEEP set.
set -euo pipefail

exe=$1
build=$2
corpus=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
label=wine_data_files_test
if [ ! -f "$exe" ]; then
  echo "$label: $exe is not built; skipped" >&2
  exit 77
fi

work=$(mktemp -d)
# shellcheck source=tests/e2e/windows/wine_session.sh
source "$here/wine_session.sh"
wine_clean_up_on_exit logs
require Xvfb openbox trayer xdotool xdpyinfo xwininfo xprop sqlite3 setsid wine cmp

start_wine_desktop "$screen_w" "$screen_h"
start_wine
copy_exe "$exe"

# run_program CASE PENDING_COUNT: starts the program, waits until its panel shows PENDING_COUNT
# pending items, and ends it with the tray menu's "退出", which saves; it must end with status 0.
run_program() {
  local case=$1 count=$2 want
  start_exe
  want="$panel_x 0 300 $(panel_height "$count")"
  poll 40 expect_panel "$want" ||
    fail "$case: the panel is at $(panel_geometry || echo nowhere), expected $want (its list" \
      "showing $count items)"
  open_tray_menu
  choose 2 "$tray_entries"
  program_ends 30 "\"退出\" ($case)"
}

fresh_app_dir() {  # fresh_app_dir [DATA_FILE]: the program directory with a copy of DATA_FILE
  find "$app_dir" -mindepth 1 ! -name velunor.exe -delete
  [ -z "${1:-}" ] || cp "$1" "$app_dir/data.db"
}

# ---- Odd forms, written by the sqlite3 program ----

fresh_app_dir
make_data_db "$app_dir/data.db"
sqlite3 "$app_dir/data.db" <<'SQL'
INSERT INTO [未完成] VALUES (5, 'late', '2024年5月1日14时30分', NULL);
INSERT INTO [未完成] VALUES (2, 'early', '２０２４／５／１　８：０５', 'n');
INSERT INTO [未完成] VALUES (9, NULL, 'not a time', X'626C6F62');
INSERT INTO [未完成] VALUES (7, 42, 3.5, 'numbers');
INSERT INTO [未完成] VALUES (8, CAST(X'C0AF' AS TEXT), '2024-05-01 14:30:00', CAST(X'F09F8E82' AS TEXT));
INSERT INTO [未完成] VALUES (11, CAST(X'EDA080' AS TEXT), '2024/5/1', CAST(X'61006263' AS TEXT));
INSERT INTO [已完成] VALUES (3, 'bad date', '2023年2月29日', '');
INSERT INTO [已完成] VALUES (1, 'cut', '2024年5月1日14时30分5X', CAST(X'E5B9' AS TEXT));
SQL
cp "$app_dir/data.db" "$work/odd.db"
run_program odd-forms 6
check_saved odd-forms "$app_dir" "$work/odd.db" replaced "early|late|42|||" "cut|bad date"
sqlite3 "$app_dir/data.db" \
  "SELECT '未完成', ID, [名称], [time], [备注], typeof([time]) FROM [未完成] ORDER BY ID;
   SELECT '已完成', ID, [名称], [time], [备注], typeof([time]) FROM [已完成] ORDER BY ID;" \
  > "$work/odd.rows"
# In the program's own forms: IDs from 1 in the lists' order, every time as text in its own
# notation (a missing or unreadable one as the earliest date, 100年1月1日), NULLs and blobs as
# text (a cell up to its first NUL), malformed UTF-8 as the empty text.
cat > "$work/odd.expected" <<'ROWS'
未完成|1|early|2024年5月1日8时5分|n|text
未完成|2|late|2024年5月1日14时30分||text
未完成|3|42|100年1月1日|numbers|text
未完成|4||2024年5月1日14时30分|🎂|text
未完成|5||100年1月1日|blob|text
未完成|6||2024年5月1日|a|text
已完成|1|cut|100年1月1日||text
已完成|2|bad date|100年1月1日||text
ROWS
diff -u "$work/odd.expected" "$work/odd.rows" ||
  fail "odd forms: data.db did not come back in the program's own forms"
echo "$label: a data.db with odd forms: ok"

# ---- The corpus ----

files=0
while IFS=';' read -r file kept pending completed what; do
  case $file in '' | '#'*) continue ;; esac
  [ -f "$corpus/$file" ] || fail "$file is in the manifest but not in $corpus"
  fresh_app_dir "$corpus/$file"
  run_program "$file" "$(count_names "$pending")"
  check_saved "$file" "$app_dir" "$corpus/$file" "$kept" "$pending" "$completed"
  echo "$label: $file ($what): ok"
  files=$((files + 1))
done < "$corpus/manifest.txt"
[ "$files" -ge 15 ] || fail "only $files files in the corpus"

echo "$label: passed ($files corpus files)"
