#!/bin/bash
# Types into a note of the real Quillarium program and kills it with SIGKILL
# between keystrokes: every character it showed must be in the store, and
# the store must open and read cleanly. Twice: once after typing has
# settled, once in the middle of a burst of typing.
#   typing_kill_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
pid=""
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null || true' EXIT

# Starts the program and puts the keyboard into a new note.
start_in_new_note() {
  "$app" >"$TMPDIR/app.log" 2>&1 &
  pid=$!
  local win
  win=$(wait_for_window Quillarium)
  [ -n "$win" ] || fail "the window did not appear"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 600)) $((Y + 300)) click 1
  xdotool key ctrl+n
  sleep 0.5
}

kill_now() {
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

newest_body() { sqlite3 "$store" "select body from note order by row desc limit 1"; }

# Settled: the program has handled every key (a loaded machine may take a
# while: its saves are watched, never a quit or a pause it could flush on)
# before the kill.
typed='settled text 123'
start_in_new_note
xdotool type --delay 30 "$typed"
for _ in $(seq 100); do [ "$(newest_body)" = "$typed" ] && break; sleep 0.1; done
kill_now
[ "$(sqlite3 "$store" "pragma integrity_check")" = ok ] || fail "the store is damaged"
body=$(newest_body)
[ "$body" = "$typed" ] || fail "after the kill the note holds '$body', typed '$typed'"

# In the middle of a burst: what the store holds is a start of what was
# typed, never damaged, never more.
burst=$(printf 'abcdefghij%.0s' $(seq 20))
start_in_new_note
xdotool type --delay 5 "$burst" &
typist=$!
sleep 0.6
kill_now
wait "$typist" 2>/dev/null || true
[ "$(sqlite3 "$store" "pragma integrity_check")" = ok ] || fail "the store is damaged after a kill in a burst"
body=$(newest_body)
[ -n "$body" ] || fail "nothing of the burst was kept"
case "$burst" in
  "$body"*) ;;
  *) fail "the kept text '$body' is not a start of what was typed" ;;
esac
echo "typing and SIGKILL: ok (${#body} of ${#burst} characters of the burst kept)"
