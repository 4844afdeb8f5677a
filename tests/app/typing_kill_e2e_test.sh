#!/bin/bash
# Types into a note of the real Quillarium program and kills it with SIGKILL
# between keystrokes: every character it showed must be in the store, and
# the store must open and read cleanly. Three times: once after typing has
# settled, once in the middle of a burst of typing, and once in the middle
# of a burst into a long note (kept in chunks, each key rewriting one).
#   typing_kill_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
pid=""
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null || true' EXIT

# Types $1 quickly and kills the program in the middle of it, once the
# command $2 says the store holds a first part of it (a loaded machine may
# take a while to save the first keys; up to half a minute).
kill_in_burst() {
  xdotool type --delay 5 "$1" &
  local typist=$!
  for _ in $(seq 600); do $2 && break; sleep 0.05; done
  kill_now
  wait "$typist" 2>/dev/null || true
}

kill_now() {
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

newest_body() { sqlite3 "$store" "select body from note order by row desc limit 1"; }
# Whether the newest note holds a start of the burst.
burst_begun() {
  local body
  body=$(newest_body)
  [ -n "$body" ] && [ "${burst#"$body"}" != "$burst" ]
}

# Settled: the program has handled every key (a loaded machine may take a
# while: its saves are watched, never a quit or a pause it could flush on)
# before the kill.
step "settled"
typed='settled text 123'
start_in_new_note
xdotool type --delay 30 "$typed"
for _ in $(seq 600); do [ "$(newest_body)" = "$typed" ] && break; sleep 0.1; done
kill_now
[ "$(sqlite3 "$store" "pragma integrity_check")" = ok ] || fail "the store is damaged"
body=$(newest_body)
[ "$body" = "$typed" ] || fail "after the kill the note holds '$body', typed '$typed'"

# In the middle of a burst: what the store holds is a start of what was
# typed, never damaged, never more.
step "in a burst"
burst=$(printf 'abcdefghij%.0s' $(seq 20))
start_in_new_note
kill_in_burst "$burst" burst_begun
[ "$(sqlite3 "$store" "pragma integrity_check")" = ok ] || fail "the store is damaged after a kill in a burst"
body=$(newest_body)
[ -n "$body" ] || fail "nothing of the burst was kept"
case "$burst" in
  "$body"*) ;;
  *) fail "the kept text '$body' is not a start of what was typed" ;;
esac
kept=${#body}

step "in a burst into a long note"
# A long note: 3,000 lines of 40 characters, the newest note, so the
# window opens on it; typed into at its start.
line='0123456789 a line of a long note ......'
sqlite3 "$store" "insert into note(id, title, body, language, created_at, modified_at, lines)
  with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000)
  select 'LONG', '', group_concat('$line', char(10)) || char(10), 'Plain Text', 1e13, 1e13, null from n"
long=$(sqlite3 "$store" "select body from note where id = 'LONG'")
stored_long() {
  sqlite3 "$store" "select coalesce(body, (select group_concat(text, '') from
    (select text from note_chunk where row = note.row order by seq))) from note where id = 'LONG'"
}
long_begun() {
  local body
  body=$(stored_long) && [ "${body%"$long"}" != "$body" ] && [ "$body" != "$long" ]
}
start_in_editor
# Handled before the burst's keys, which the X server sends after it.
xdotool key ctrl+Home
kill_in_burst "$burst" long_begun
[ "$(sqlite3 "$store" "pragma integrity_check")" = ok ] || fail "the store is damaged after a kill in a long note"
[ "$(sqlite3 "$store" "select count(*) from note_chunk")" -gt 1 ] || fail "the long note was not kept in chunks"
body=$(stored_long)
typed_part=${body%"$long"}
[ "$typed_part$long" = "$body" ] || fail "the long note lost its text after the kill"
[ -n "$typed_part" ] || fail "nothing of the burst into the long note was kept"
case "$burst" in
  "$typed_part"*) ;;
  *) fail "the kept text '$typed_part' is not a start of what was typed" ;;
esac

echo "typing and SIGKILL: ok ($kept of ${#burst} characters of the burst kept, ${#typed_part} in the long note)"
