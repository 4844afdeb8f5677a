#!/bin/bash
# The real Quillarium ended before its window shows. SIGTERM while the X
# server does not answer yet quits with status 0. Over a store whose first
# page is garbage (written with dd, as a failing disk leaves it): it is
# offered to be kept aside, and Escape, SIGTERM and SIGHUP on that alert
# each quit with status 0, leaving the file as it was and nothing beside
# it; SIGTERM while it is kept aside and its notes read into a new store
# quits once that is done, before any window opens. A store whose order of
# notes is damaged, with notes waiting to be folded for search, is not
# written while the alert shows nor after Quit.
#   damaged_store_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
pid=""
x_server=${QUILL_TEST_X_SERVER_PID:?the test runner names its X server}
trap 'kill -CONT $x_server 2>/dev/null; [ -n "$pid" ] && kill -9 $pid 2>/dev/null || true' EXIT

# Waits for the program to end; its status in $status.
wait_for_end() {
  wait_for_exit "$pid" || fail "$1: the program did not end"
  status=0
  wait "$pid" || status=$?
  pid=""
}

# The X server stopped: the program waits for its first answer. Once it has
# a socket it is past the first line of main.
step "TERM with the X server stopped"
kill -STOP "$x_server"
"$app" >>"$TMPDIR/app.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  find "/proc/$pid/fd" -lname 'socket:*' 2>/dev/null | grep -q . && break
  sleep 0.1
done
kill -TERM "$pid"
wait_for_end "TERM with the X server stopped"
kill -CONT "$x_server"
[ "$status" = 0 ] || fail "TERM with the X server stopped: status $status"

# Presses Escape on the alert until the program ends. Without a window
# manager the keys go to the window under the pointer; a loaded machine may
# take a while to give the new alert its keys.
escape_alert() {
  for _ in $(seq 60); do
    xdotool mousemove --window "$1" 5 5 key Escape 2>/dev/null || true
    for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null || break
  done
}

# A store made by the program, holding one note, and enough more that
# reading them out of the damaged file takes a while.
step "a store with a note"
start_in_new_note
xdotool type --delay 20 "a note"
for _ in $(seq 300); do [ "$(sqlite3 "$store" "select count(*) from note" 2>/dev/null)" = 1 ] && break; sleep 0.1; done
xdotool key ctrl+q
wait_for_end "the first start"
[ "$status" = 0 ] || fail "the first start ended with status $status"
sqlite3 "$store" "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000)
  insert into note(created_at, modified_at, id, language, title, body)
  select i, i, 'bulk-' || i, 'Plain Text', 'note ' || i, printf('%.500c', 'x') from n"

cp "$store" "$TMPDIR/whole.sqlite"
head -c 100 /dev/urandom | dd of="$store" bs=100 count=1 conv=notrunc status=none
sha=$(sha256sum "$store" | cut -d' ' -f1)
folder=$(dirname "$store")
files=$(ls "$folder")

for how in Escape TERM HUP; do
  step "$how on the damaged-store alert"
  "$app" >>"$TMPDIR/app.log" 2>&1 &
  pid=$!
  # Found by its class: Qt gives the alert's title only as _NET_WM_NAME.
  alert=$(wait_for_search --class '^Quillarium$')
  [ -n "$alert" ] || fail "$how: no alert appeared"
  grep -q "is damaged" "$TMPDIR/app.log" || fail "$how: the damage was not told"
  if [ "$how" = Escape ]; then
    escape_alert "$alert"
  else
    kill -$how "$pid"
  fi
  wait_for_end "$how"
  [ "$status" = 0 ] || fail "$how on the damaged-store alert: status $status"
  [ "$(sha256sum "$store" | cut -d' ' -f1)" = "$sha" ] || fail "$how: the damaged file changed"
  [ "$(ls "$folder")" = "$files" ] || fail "$how: files changed beside the store: $(ls "$folder")"
done

# Kept aside (a click on the second button: Tab, then Space; a key lost to
# a loaded machine picks Quit, and the start is tried again), then SIGTERM
# while the notes are read into the new store. A window would store its
# frame at its end: none must open.
conf="$XDG_CONFIG_HOME/marlowfen/Quillarium.conf"
printf '[General]\nonboardingState=done\n' >"$conf"
for _ in $(seq 10); do
  step "a start to keep the damaged store aside"
  "$app" >>"$TMPDIR/app.log" 2>&1 &
  pid=$!
  alert=$(wait_for_search --class '^Quillarium$')
  [ -n "$alert" ] || fail "rescue: no alert appeared"
  step "the rescue's alert shows"
  # Its keys go to its focused button once it is the active window.
  within 60 has_focus "$alert" || fail "rescue: the alert did not take the keyboard within 60 s"
  step "the rescue's alert has the keyboard"
  xdotool mousemove --window "$alert" 5 5 key Tab space 2>/dev/null || true
  for _ in $(seq 300); do
    grep -q "is kept aside as" "$TMPDIR/app.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  grep -q "is kept aside as" "$TMPDIR/app.log" && break
  kill -TERM "$pid" 2>/dev/null || true
  wait_for_end "a start whose rescue was not chosen"
done
grep -q "is kept aside as" "$TMPDIR/app.log" || fail "the damaged store was never kept aside"
grep -q "A new note store was made" "$TMPDIR/app.log" && fail "the rescue ended before SIGTERM could come during it"
kill -TERM "$pid"
wait_for_end "TERM during the rescue"
[ "$status" = 0 ] || fail "TERM during the rescue: status $status"
grep -q "A new note store was made" "$TMPDIR/app.log" || fail "the rescue did not end before the program"
grep -q MainWindowFrameKey "$conf" && fail "a window opened after the rescue: $(cat "$conf")"

# The notes' order damaged on its page, the notes listed to be folded.
step "the damaged order"
cp "$TMPDIR/whole.sqlite" "$store"
sqlite3 "$store" "insert or ignore into note_search_pending(row) select row from note"
page=$(sqlite3 "$store" "select rootpage from sqlite_schema where name = 'note_order'")
head -c 4096 /dev/zero | tr '\0' 'Z' | dd of="$store" bs=65536 seek=$((page - 1)) conv=notrunc status=none
sha=$(sha256sum "$store" | cut -d' ' -f1)
files=$(ls "$folder")
"$app" >>"$TMPDIR/app.log" 2>&1 &
pid=$!
alert=$(wait_for_search --class '^Quillarium$')
[ -n "$alert" ] || fail "the damaged order: no alert appeared"
[ "$(sha256sum "$store" | cut -d' ' -f1)" = "$sha" ] || fail "the damaged file was written while the alert showed"
escape_alert "$alert"
wait_for_end "the damaged order"
[ "$status" = 0 ] || fail "the damaged order: status $status"
[ "$(sha256sum "$store" | cut -d' ' -f1)" = "$sha" ] || fail "Quit changed the damaged file"
[ "$(ls "$folder")" = "$files" ] || fail "the damaged order: files changed beside the store: $(ls "$folder")"
grep -q "Fatal" "$TMPDIR/app.log" && fail "a fatal error was shown"
echo "damaged store end to end: ok"
