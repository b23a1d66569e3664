#!/usr/bin/env bash
# The program on data files it did not write and on bad ground, on a display of its own (Xvfb with
# the openbox window manager), by the Linux program or by velunor.exe under Wine (the driver
# chooses; see scenario.sh). In each case the program starts, its list shows the pending items it
# could read, it ends with status 0 when the system asks it to (SIGTERM on Linux, the tray menu's
# "退出" under Wine), and the saved data.db holds every row it read:
#   - a data.db written by the sqlite3 program with odd forms (times in other notations and in
#     full-width digits, NULLs, numbers and blobs, IDs out of order, text that is not UTF-8):
#     after the run the file holds them in the program's own forms;
#   - each file of the damaged data.db corpus (tests/data, described by its manifest.txt): a file
#     the program could not read in full is kept beside the new one, byte for byte, as
#     data.db.unreadable-*;
#   - a data.db that another process keeps locked, for the whole run, for 8 s or for a second;
#   - a full disk: the save at exit fails and leaves data.db as it was; once there is room, the
#     next run saves;
# and, on Linux only:
#   - a data.db that is a symbolic link to a file in another folder;
#   - a program directory it cannot write: data.db lives in $XDG_DATA_HOME/velunor instead.
# The full disk and the read-only program directory need root (to mount); without it they are
# reported as skipped.
#
# Usage: data_files_test.sh --driver x11 --program PROGRAM --corpus CORPUS_DIR
#        data_files_test.sh --driver wine --program VELUNOR_EXE --build BUILD_DIR --corpus CORPUS_DIR
# Exit status 0: passed; 77: the program is not built or a tool is missing (reported as skipped);
# anything else: failed. VELUNOR_E2E_KEEP keeps the work directory; VELUNOR_E2E_DISPLAYS=FIRST-LAST
# picks the display numbers to try (default 200-899).
set -euo pipefail

# As root, run in a mount namespace of our own: the mounts made below vanish with the script.
if [ "$(id -u)" -eq 0 ] && [ -z "${VELUNOR_E2E_PRIVATE_MOUNTS:-}" ] &&
  unshare --mount --propagation private true 2> /dev/null; then
  VELUNOR_E2E_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

scenario=data_files
# shellcheck source=tests/e2e/scenario.sh
source "$(dirname "$0")/scenario.sh"
lock_pid=""
mounts=()

# release_ground: on exit, after the program and the display have ended, the lock and the mounts
# made here go.
release_ground() {
  [ -z "$lock_pid" ] || stop_pid "$lock_pid" 3
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[i]}" 2> /dev/null || true
  done
}
exit_hooks+=(release_ground)
clean_up_on_exit_of logs
driver_require sqlite3 cmp realpath

# A display of its own among :200 to :899, or the numbers VELUNOR_E2E_DISPLAYS names.
display_range=${VELUNOR_E2E_DISPLAYS:-200-899}
start_scene wm

# ---- One run of the program ----

# run_program CASE DIR PENDING_COUNT [VAR=VALUE...]: starts the program of DIR, waits until its
# panel shows PENDING_COUNT pending items, and asks it to end, which saves; it must end with
# status 0. With told set to a caption, the program must first tell the user in a message box of
# that caption, answered with OK. The box comes a moment after the panel: waiting for it keeps it
# from opening in the middle of the tray menu that ends the program.
told=""
run_program() {
  local case=$1 dir=$2 count=$3 want
  shift 3
  start_program "$dir" "$@"
  want="$panel_x 0 300 $(panel_height "$count")"
  poll "$start" expect_panel "$want" ||
    fail "$case: the panel is at $(panel_geometry || echo nowhere), expected $want (its list" \
      "showing $count items)"
  [ -z "$told" ] || answer_ok "$told"
  stop_program "$case"
}

# entries DIR: the names in DIR, sorted, each followed by a blank; without the lock file that a
# running program keeps in its directory.
entries() {
  find "$1" -mindepth 1 -maxdepth 1 ! -name .velunor.lock -printf '%f\n' | sort | tr '\n' ' '
}

install_program "$work/app"
fresh_app_dir() {  # fresh_app_dir [DATA_FILE]: the program directory with a copy of DATA_FILE
  find "$app_dir" -mindepth 1 ! -name "$app_name" -delete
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
run_program odd-forms "$app_dir" 6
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
  # A file kept aside is told of: where it went.
  if [ "$kept" = kept ]; then told=提醒; else told=""; fi
  run_program "$file" "$app_dir" "$(count_names "$pending")"
  told=""
  check_saved "$file" "$app_dir" "$corpus/$file" "$kept" "$pending" "$completed"
  echo "$label: $file ($what): ok"
  files=$((files + 1))
done < "$corpus/manifest.txt"
[ "$files" -ge 15 ] || fail "only $files files in the corpus"

# ---- A data.db that another process keeps locked ----

good_pending=$(names "$corpus/good.db" 未完成)
good_completed=$(names "$corpus/good.db" 已完成)

# lock_data_file SQL...: a sqlite3 process takes an exclusive lock on the program's data.db,
# then runs the further lines it is given; returns once the lock is held.
lock_data_file() {
  rm -f "$work/lock.fifo" "$work/locked"
  mkfifo "$work/lock.fifo"
  sqlite3 "$app_dir/data.db" < "$work/lock.fifo" > "$work/lock.log" 2>&1 &
  lock_pid=$!
  exec 7> "$work/lock.fifo"
  printf '%s\n' "BEGIN EXCLUSIVE;" ".shell touch '$work/locked'" "$@" >&7
  poll 10 test -e "$work/locked" || fail "sqlite3 did not lock data.db: $(cat "$work/lock.log")"
}
unlock_data_file() {
  exec 7>&-
  wait "$lock_pid" || true
  lock_pid=""
}

# Held for the whole run: a busy file is not an unreadable one. The panel shows the clock and
# no list, and the exit writes nothing over the file and keeps nothing aside.
fresh_app_dir "$corpus/good.db"
lock_data_file
run_program locked "$app_dir" 0
unlock_data_file
cmp -s "$corpus/good.db" "$app_dir/data.db" || fail "locked: data.db changed"
[ "$(entries "$app_dir")" = "data.db $app_name " ] || fail "locked: the run left $(entries "$app_dir")"
echo "$label: a data.db locked for the whole run: ok"

# Held for 8 s from the start: the lists appear once the lock goes, and the exit save holds
# them all.
fresh_app_dir "$corpus/good.db"
lock_data_file ".shell sleep 8" "COMMIT;"
run_program locked-8s "$app_dir" "$(count_names "$good_pending")"
unlock_data_file
check_saved locked-8s "$app_dir" "$corpus/good.db" replaced "$good_pending" "$good_completed"
echo "$label: a data.db locked for 8 s: ok"

# Held for a second only: the program waits for the lock and reads everything.
fresh_app_dir "$corpus/good.db"
lock_data_file ".shell sleep 1" "COMMIT;"
run_program briefly-locked "$app_dir" "$(count_names "$good_pending")"
unlock_data_file
check_saved briefly-locked "$app_dir" "$corpus/good.db" replaced "$good_pending" "$good_completed"
echo "$label: a data.db locked for a second: ok"

# ---- A data.db that is a symbolic link to a file in another folder ----

# The save replaces the file the link names; the link stays and its folder gets nothing else. On
# Linux only: Wine shows a Linux symbolic link to a Windows program as a plain file, which the save
# then replaces.
if [ "$driver" = x11 ]; then
  elsewhere=$work/elsewhere
  mkdir -p "$elsewhere"
  cp "$corpus/good.db" "$elsewhere/items.db"
  before=$(stat -c %i "$elsewhere/items.db")
  find "$app_dir" -mindepth 1 ! -name "$app_name" -delete
  ln -s "$elsewhere/items.db" "$app_dir/data.db"
  run_program linked "$app_dir" "$(count_names "$good_pending")"
  [ -L "$app_dir/data.db" ] || fail "linked: data.db is no longer a symbolic link"
  [ "$(entries "$app_dir")" = "data.db $app_name " ] || fail "linked: the run left $(entries "$app_dir")"
  [ "$(stat -c %i "$elsewhere/items.db")" != "$before" ] || fail "linked: the target was not saved"
  check_saved linked "$app_dir" "$corpus/good.db" replaced "$good_pending" "$good_completed"
  [ "$(entries "$elsewhere")" = "items.db " ] || fail "linked: the run left $(entries "$elsewhere")"
  echo "$label: a data.db linked to another folder: ok"
fi

# ---- A program directory that cannot be written ----

# mount_tmpfs DIR SIZE: a tmpfs on DIR; false when this process may not mount.
mount_tmpfs() {
  [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$1" 2> /dev/null || return 1
  mounts+=("$1")
}

# The data directory that takes over is the Linux program's own ($XDG_DATA_HOME/velunor).
ro_dir=$work/read-only
data_home=$work/data-home
mkdir -p "$ro_dir" "$data_home/velunor"
if [ "$driver" != x11 ]; then
  how=""
elif mount_tmpfs "$ro_dir" 64m; then
  cp "$program" "$ro_dir/velunor"
  mount -o remount,ro "$ro_dir" || fail "cannot make $ro_dir read-only"
  how="a read-only file system"
elif [ "$(id -u)" -ne 0 ]; then
  cp "$program" "$ro_dir/velunor"
  chmod 0555 "$ro_dir"
  how="a directory this user may not write"
else
  how=""
  echo "$label: SKIPPED the read-only program directory: cannot mount a tmpfs"
fi
if [ -n "$how" ]; then
  cp "$corpus/good.db" "$data_home/velunor/data.db"
  before=$(stat -c %i "$data_home/velunor/data.db")
  run_program read-only "$ro_dir" "$(count_names "$good_pending")" \
    XDG_DATA_HOME="$data_home"
  check_saved read-only "$data_home/velunor" "$corpus/good.db" replaced "$good_pending" \
    "$good_completed"
  [ "$(entries "$ro_dir")" = "velunor " ] || fail "read-only: the program wrote into $ro_dir"
  [ "$(stat -c %i "$data_home/velunor/data.db")" != "$before" ] ||
    fail "read-only: data.db in $data_home/velunor was not saved"
  echo "$label: a program directory on $how: ok"

  # The items sit beside the program and the per-user directory has no data.db yet: they are
  # shown, and saved into the per-user directory; the file beside the program stays as it was.
  rm -rf "$data_home/velunor"
  if [ "$how" = "a read-only file system" ]; then
    mount -o remount,rw "$ro_dir" && cp "$corpus/good.db" "$ro_dir/data.db" &&
      mount -o remount,ro "$ro_dir" || fail "cannot put data.db into $ro_dir"
  else
    chmod 0755 "$ro_dir" && cp "$corpus/good.db" "$ro_dir/data.db" && chmod 0555 "$ro_dir"
  fi
  run_program moved "$ro_dir" "$(count_names "$good_pending")" XDG_DATA_HOME="$data_home"
  check_saved moved "$data_home/velunor" "$corpus/good.db" replaced "$good_pending" \
    "$good_completed"
  cmp -s "$corpus/good.db" "$ro_dir/data.db" || fail "moved: data.db beside the program changed"
  echo "$label: items beside a program on $how move to the data directory: ok"
fi

# ---- A full disk ----

full_dir=$work/full
mkdir "$full_dir"
if mount_tmpfs "$full_dir" $(($(stat -c %s "$program") + 1024 * 1024)); then
  cp "$program" "$full_dir/$app_name"
  cp "$corpus/good.db" "$full_dir/data.db"
  dd if=/dev/zero of="$full_dir/filler" bs=4096 2> /dev/null || true
  [ "$(df --output=avail "$full_dir" | tail -n 1)" -eq 0 ] || fail "full disk: room is left"
  run_program full-disk "$full_dir" "$(count_names "$good_pending")"
  cmp -s "$corpus/good.db" "$full_dir/data.db" || fail "full disk: data.db changed"
  [ "$(entries "$full_dir")" = "data.db filler $app_name " ] ||
    fail "full disk: the failed save left $(entries "$full_dir")"
  rm "$full_dir/filler"
  before=$(stat -c %i "$full_dir/data.db")
  run_program room-again "$full_dir" "$(count_names "$good_pending")"
  check_saved room-again "$full_dir" "$corpus/good.db" replaced "$good_pending" "$good_completed"
  [ "$(stat -c %i "$full_dir/data.db")" != "$before" ] || fail "room again: data.db was not saved"
  echo "$label: a full disk, then room again: ok"
else
  echo "$label: SKIPPED the full disk: cannot mount a tmpfs (needs root)"
fi

echo "$label: passed ($files corpus files)"
