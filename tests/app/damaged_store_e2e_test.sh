#!/bin/bash
# The real Quillarium over a store whose first page is garbage (written with
# dd, as a failing disk leaves it): it is offered to be kept aside, and
# Escape, SIGTERM and SIGHUP on that alert each quit with status 0, leaving
# the file as it was and nothing beside it.
#   damaged_store_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
pid=""
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null || true' EXIT

# Waits for the program to end; its status in $status.
wait_for_end() {
  wait_for_exit "$pid" || fail "$1: the program did not end"
  status=0
  wait "$pid" || status=$?
  pid=""
}


# A store made by the program, holding one note.
start_in_new_note
xdotool type --delay 20 "a note"
for _ in $(seq 300); do [ "$(sqlite3 "$store" "select count(*) from note" 2>/dev/null)" = 1 ] && break; sleep 0.1; done
xdotool key ctrl+q
wait_for_end "the first start"
[ "$status" = 0 ] || fail "the first start ended with status $status"

head -c 100 /dev/urandom | dd of="$store" bs=100 count=1 conv=notrunc status=none
sha=$(sha256sum "$store" | cut -d' ' -f1)
folder=$(dirname "$store")
files=$(ls "$folder")

for how in Escape TERM HUP; do
  "$app" >>"$TMPDIR/app.log" 2>&1 &
  pid=$!
  # Found by its class: Qt gives the alert's title only as _NET_WM_NAME.
  alert=$(wait_for_search --class '^Quillarium$')
  [ -n "$alert" ] || fail "$how: no alert appeared"
  grep -q "is damaged" "$TMPDIR/app.log" || fail "$how: the damage was not told"
  if [ "$how" = Escape ]; then
    # Without a window manager the keys go to the window under the pointer;
    # a loaded machine may take a while to give the new alert its keys.
    for _ in $(seq 60); do
      xdotool mousemove --window "$alert" 5 5 key Escape 2>/dev/null || true
      for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null || break
    done
  else
    kill -$how "$pid"
  fi
  wait_for_end "$how"
  [ "$status" = 0 ] || fail "$how on the damaged-store alert: status $status"
  [ "$(sha256sum "$store" | cut -d' ' -f1)" = "$sha" ] || fail "$how: the damaged file changed"
  [ "$(ls "$folder")" = "$files" ] || fail "$how: files changed beside the store: $(ls "$folder")"
done
grep -q "Fatal" "$TMPDIR/app.log" && fail "a fatal error was shown"
echo "damaged store end to end: ok"
