#!/usr/bin/env bash
# The include cycle check: it passes our own src/, and it fails small trees that loop or whose
# lowest layer, system/, includes another folder.
# Usage: include_cycles_test.sh <check-include-cycles> <src>
set -euo pipefail
check=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tree name, expected exit status, then "file:included" pairs
cases=(
  "layered 0 a/x.h:b/y.h b/y.h:c/z.h a/x.cpp:a/x.h c/z.cpp:z.h"
  "two-folders 1 a/x.cpp:b/y.h b/y.cpp:a/x.h"
  "three-folders 1 a/x.h:b/y.h b/y.h:c/z.h c/z.cpp:a/x.h"
  "nested-folder 1 p/x.cpp:p/q/y.h p/q/y.cpp:p/x.h"
  "system-at-bottom 0 a/x.cpp:system/y.h system/y.cpp:y.h system/y_posix.cpp:system/y.h"
  "system-includes-above 1 system/y.cpp:a/x.h"
  "system-nested-includes-above 1 system/win/y.cpp:a/x.h"
)
failed=0
for c in "${cases[@]}"; do
  read -r name expected pairs <<<"$c"
  for pair in $pairs; do
    file=$work/$name/${pair%%:*}
    mkdir -p "$(dirname "$file")"
    echo "#include \"${pair#*:}\"" >>"$file"
  done
  status=0
  "$check" "$work/$name" >/dev/null 2>&1 || status=$?
  if [ "$status" != "$expected" ]; then
    echo "FAIL: $name: exit status $status, expected $expected"
    failed=1
  fi
done

"$check" "$src" || failed=1
exit "$failed"
