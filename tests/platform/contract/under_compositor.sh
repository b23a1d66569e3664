#!/usr/bin/env bash
# under_compositor.sh COMMAND [ARGUMENT...]: runs the command on $DISPLAY with the compositing
# manager xcompmgr running from before it starts until it ends.
set -euo pipefail
command -v xcompmgr > /dev/null || { echo "under_compositor: xcompmgr is missing" >&2; exit 1; }
xcompmgr 2> /dev/null &
compositor=$!
trap 'kill "$compositor" 2> /dev/null || true; wait "$compositor" 2> /dev/null || true' EXIT
# It names the window that holds its selection after itself once it runs.
tenths=100
until xwininfo -name xcompmgr > /dev/null 2>&1; do
  tenths=$((tenths - 1))
  [ "$tenths" -gt 0 ] || { echo "under_compositor: xcompmgr did not start" >&2; exit 1; }
  sleep 0.1
done
"$@"
