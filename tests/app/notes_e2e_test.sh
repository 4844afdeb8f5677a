#!/bin/bash
# Drives the real Quillarium program with key and mouse events on an X
# server of its own: new notes, typing, language, title, pin, delete, undo,
# search, quit; then reads the store file with the sqlite3 shell.
#   notes_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
pause() { sleep "${1:-0.4}"; }

# Each step waits for what it did to reach the store (or a menu to open)
# rather than for a fixed time, so a loaded machine only makes it slower.
wait_for_store() {
  local got=""
  for _ in $(seq 600); do
    got=$(sqlite3 -separator '|' "$store" "$1" 2>/dev/null || true)
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: the store answers '$got' to: $1"
}
# Clicks button $1 at $2 $3 and waits for the menu or list that opens ($4).
open_popup() {
  xdotool mousemove "$2" "$3" click "$1"
  within 60 popup_shown || fail "$4 did not open within 60 s"
}
popup_shown() { [ "$(xdotool search --onlyvisible --class '^Quillarium$' 2>/dev/null | wc -l)" -ge 2 ]; }
open_row_menu() { open_popup 3 $((X + 150)) "$1" "the row's menu"; }

pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null || true' EXIT
start_in_editor
row0=$((Y + 89)); row1=$((Y + 169)); footer=$((Y + HEIGHT - 22))

# A note with text, a language and a title.
new_note
xdotool type --delay 15 'def greet(): return "hello e2e"'
wait_for_store "select body from note" 'def greet(): return "hello e2e"' "the typed text"
open_popup 1 $((X + WIDTH - 72)) "$footer" "the list of languages"
xdotool type --delay 40 'Pyt'; xdotool key Return
wait_for_store "select language from note" Python "the language"
xdotool mousemove $((X + 400)) "$footer" click 1; pause
xdotool type --delay 15 'Greeting'; xdotool key Return
wait_for_store "select title from note" Greeting "the title"

# Pin it from its row's menu.
open_row_menu "$row0"
xdotool key Down Return
wait_for_store "select pinned from note" 1 "the pin"

# A second note, deleted from its menu and brought back with undo.
new_note
xdotool type --delay 15 'other note'
wait_for_store "select count(*) from note where body = 'other note'" 1 "the second note"
open_row_menu "$row1"
xdotool key Down Down Down Return
wait_for_store "select count(*) from note" 1 "the deletion"
xdotool key ctrl+z
wait_for_store "select count(*) from note" 2 "the undo"

# A search selects its first match; the edit lands in that note.
xdotool key ctrl+k; pause
xdotool type --delay 15 'OTHER'; pause
xdotool mousemove $((X + 600)) $((Y + 300)) click 1; pause
xdotool key ctrl+End; xdotool type --delay 15 ' found'; pause

xdotool key ctrl+q
wait_for_exit "$pid" || fail "the program did not quit"

rows=$(sqlite3 -separator '|' "$store" "select pinned, language, title, body from note order by pinned desc, modified_at desc")
expected='1|Python|Greeting|def greet(): return "hello e2e"
0|Plain Text||other note found'
if [ "$rows" != "$expected" ]; then
  fail "the store holds:
$rows
expected:
$expected"
fi
echo "notes end to end: ok"
