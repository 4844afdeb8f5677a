#!/bin/bash
# Removes or replaces the note store, or its log, under the running Quillarium
# window, as a user or a file system can, and types on: every character
# typed must end up in the file at the store's path, which SQLite must find
# sound, and the window must not end.
#   store_file_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null || true' EXIT

quit() {
  xdotool key ctrl+q
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the window did not quit"
  wait "$pid" || fail "the window ended with status $?"
  pid=""
  grep -q "Fatal" "$TMPDIR/app.log" && fail "a fatal error was shown"
  return 0
}

newest_body() { sqlite3 "$store" "select body from note order by modified_at desc limit 1"; }
# Waits up to 30 s for the newest note at the store's path to read $1.
expect_newest() {
  for _ in $(seq 300); do [ "$(newest_body 2>/dev/null)" = "$1" ] && return 0; sleep 0.1; done
  fail "$2: the newest note reads '$(newest_body 2>/dev/null)', not '$1'"
}
expect_sound() {
  [ "$(sqlite3 "$store" 'pragma integrity_check')" = ok ] || fail "$1: the store is not sound"
}

# A new store each time, made by the program.
seed() { rm -f "$store" "$store-wal" "$store-shm" "$store (replaced "*; }

# rm, with and without the log files, while the window is open.
for files in "" "-wal -shm"; do
  seed; start_in_new_note
  xdotool type --delay 20 "before"
  expect_newest "before" "rm $files"
  before=$(sqlite3 "$store" "select count(*) from note")
  rm -f "$store"; for f in $files; do rm -f "$store$f"; done
  xdotool type --delay 20 " after"
  expect_newest "before after" "rm $files"
  [ "$(sqlite3 "$store" "select count(*) from note")" = "$before" ] || fail "rm $files: notes were lost"
  quit; expect_sound "rm $files"
done

# Another store moved to the path while the window is open.
seed; start_in_new_note
xdotool type --delay 20 "first"
expect_newest "first" "mv"
quit
cp "$store" "$TMPDIR/backup.sqlite"
start_in_new_note
xdotool type --delay 20 "second"
expect_newest "second" "mv"
mv "$TMPDIR/backup.sqlite" "$store"
xdotool type --delay 20 " typed after"
expect_newest "second typed after" "mv a backup"
grep -q "Another note store was put at" "$TMPDIR/app.log" || fail "mv: the user was not told"
quit; expect_sound "mv a backup"
ls "$store (replaced "* >/dev/null || fail "mv: the replaced store was not kept aside"

# The log removed while the window is open; another program writes then.
seed; start_in_new_note
xdotool type --delay 20 "logged"
expect_newest "logged" "rm -wal"
rm -f "$store-wal"
xdotool type --delay 20 " on"
expect_newest "logged on" "rm -wal"
quit; expect_sound "rm -wal"
echo "ok"
