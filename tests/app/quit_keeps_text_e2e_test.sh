#!/bin/bash
# The real Quillarium ended every way a session ends it while another
# program holds the note store's lock: SIGTERM (logout, shutdown) ends it
# promptly and SIGKILL at once, and either way the next start saves every
# key typed under the lock. A start that waits for the store shows a box
# that a second start leaves up and Escape quits. As root, a settings disk
# that is full at Quit shows its alert and the program still ends.
#   quit_keeps_text_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
kept="$(dirname "$store")/Unsaved Changes"
pid=""
holder=""
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; [ -n "$holder" ] && kill $holder 2>/dev/null; true' EXIT

start() {
  "$app" >>"$TMPDIR/app.log" 2>&1 &
  pid=$!
}
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }
newest_body() { sqlite3 "$store" "select body from note order by row desc limit 1" 2>/dev/null; }

# Another program holds the store (BEGIN IMMEDIATE, or exclusively) until
# release.
hold() {
  mkfifo "$TMPDIR/hold"
  python3 -c '
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
if sys.argv[2] == "exclusive":
    c.execute("PRAGMA locking_mode=EXCLUSIVE")
c.execute("BEGIN EXCLUSIVE" if sys.argv[2] == "exclusive" else "BEGIN IMMEDIATE")
print("held", flush=True)
open(sys.argv[3]).read()
' "$store" "$1" "$TMPDIR/hold" >"$TMPDIR/held" &
  holder=$!
  exec 7>"$TMPDIR/hold"
  wait_for 'grep -q held "$TMPDIR/held"' 300 || fail "the lock was not taken"
}
release() {
  exec 7>&-
  wait "$holder" 2>/dev/null || true
  holder=""
  rm -f "$TMPDIR/hold" "$TMPDIR/held"
}

# A new note typed into while the store is free, then more under the lock;
# the window keeps the unsaved text in its file at every key.
type_under_lock() {
  local first=$1 more=$2
  start_in_new_note
  xdotool type --delay 20 "$first"
  wait_for '[ "$(newest_body)" = "$first" ]' 600 || fail "the first words were not saved"
  hold write
  xdotool type --delay 20 "$more"
  wait_for 'cat "$kept"/*.json 2>/dev/null | grep -qF "$first$more"' 600 ||
    fail "the text typed under the lock is kept in no file"
}

# The next start, once the lock is gone, saves what the last one kept.
restart_and_expect() {
  local typed=$1
  start_in_editor
  wait_for '[ "$(newest_body)" = "$typed" ]' 600 || fail "after the restart the note holds '$(newest_body)', typed '$typed'"
  grep -q "are saved in the note store" "$TMPDIR/app.log" || fail "no log line tells of the changes saved at start"
  [ -z "$(ls -A "$kept" 2>/dev/null)" ] || fail "the kept file is still there: $(ls "$kept")"
  xdotool key ctrl+q
  wait_for '! kill -0 $pid 2>/dev/null' 300 || fail "the program did not quit"
  pid=""
  sqlite3 "$store" "delete from note"
}

for signal in TERM KILL; do
  type_under_lock "before $signal " "typed under the lock"
  kill -$signal "$pid"
  # SIGTERM is a quit: a moment to try the saves once more, then the end.
  wait_for '! kill -0 $pid 2>/dev/null' 100 || fail "SIGTERM did not end the program promptly"
  set +e; wait "$pid"; status=$?; set -e
  pid=""
  [ "$signal" = KILL ] || [ "$status" = 0 ] || fail "SIGTERM ended the program with status $status"
  release
  restart_and_expect "before $signal typed under the lock"
done

# An exclusive lock at start: the box says so and stays; a second start
# leaves it up and ends; Escape quits.
hold exclusive
start
box=$(wait_for_window Quillarium)
[ -n "$box" ] || fail "no box tells of the wait"
second=$(timeout 30 "$app" 2>&1) || fail "a second start ended with status $?: $second"
grep -q "already running" <<<"$second" || fail "a second start said: $second"
kill -0 "$pid" 2>/dev/null || fail "a second start ended the first"
[ -n "$(xdotool search --onlyvisible --name '^Quillarium$' 2>/dev/null)" ] || fail "the box went away"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
xdotool key --window "$box" Escape
wait_for '! kill -0 $pid 2>/dev/null' 300 || fail "Quit in the waiting box did not end the program"
pid=""
release
grep -q "Quit while waiting for the note store" "$TMPDIR/app.log" || fail "the quit was not logged"

echo "quit keeps typed text: ok"
