#!/bin/bash
# A capture while a pinned note heads the list: the real Quillarium and its
# clipboard helper on an X server of their own. The window must show the
# captured note, so that typing on edits it and not the pinned one; while
# the user types in the window, a capture is only listed.
#   capture_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
source "$(dirname "$0")/capture_helper.sh"
app=$1
store="$XDG_DATA_HOME/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite"
mkdir -p "$XDG_CONFIG_HOME/marlowfen"
printf '[General]\nonboardingState=done\n' > "$XDG_CONFIG_HOME/marlowfen/Quillarium.conf"

fail() { echo "FAIL: $*" >&2; [ -f "$TMPDIR/app.log" ] && sed 's/^/app: /' "$TMPDIR/app.log" >&2; exit 1; }
start_with_helper "$app"

win=$(wait_for_window Quillarium)
[ -n "$win" ] || fail "the window did not appear"
wait_for helper_running 100 || fail "the clipboard helper is not running"
helper_pid=$(bus GetConnectionUnixProcessID | awk '{print $2}')
wait_for_helper_started || fail "the helper did not say it started"
eval "$(xdotool getwindowgeometry --shell "$win")"
row0=$((Y + 89))
xdotool mousemove $((X + 600)) $((Y + 300)) click 1

# A pinned note at the top of the list.
xdotool key ctrl+n; pause
xdotool type --delay 15 'pinned note'; pause
xdotool mousemove $((X + 150)) "$row0" click 3; pause
xdotool key Down Return; pause
wait_for '[ "$(sqlite3 "$store" "select pinned from note")" = 1 ]' 30 || fail "the note was not pinned"

# A double copy from another program.
double_copy captured
wait_for '[ "$(note_count)" = 2 ]' 150 || fail "the double copy gave $(note_count) notes"
# The window reloads when the helper's signal arrives.
wait_for_editor_text "$win" captured || fail "the window does not show the captured note"

# Typing on goes into the captured note.
xdotool mousemove $((X + 600)) $((Y + 300)) click 1; pause
xdotool key ctrl+End; xdotool type --delay 15 ' and typed'

rows() { sqlite3 -separator '|' "$store" "select pinned, body from note order by pinned desc" 2>/dev/null; }
expected='1|pinned note
0|captured and typed'
wait_for '[ "$(rows)" = "$expected" ]' 200 || fail "the store holds:
$(rows)
expected:
$expected"
step "capture with a pinned note: ok"

# A capture arriving while the user types in the window: every key stays in
# the note being typed into, and the captured note is saved as copied.
xdotool mousemove $((X + 600)) $((Y + 300)) click 1; pause
xdotool key ctrl+End
( pause 0.5; double_copy 'copied while typing' ) &
copier=$!
xdotool type --delay 120 ' while a copy comes in'
wait "$copier"
has_body() { [ "$(sqlite3 "$store" "select count(*) from note where body = '$1'" 2>/dev/null)" = 1 ]; }
wait_for "has_body 'copied while typing'" 150 || fail "the capture while typing is not saved as copied:
$(rows)"
wait_for "has_body 'captured and typed while a copy comes in'" 200 || fail "keys went elsewhere:
$(rows)"
step "capture while typing: ok"

# A pause in typing, longer than any typing rule's, while a copy comes in:
# the capture is listed but the keys after the pause still go into the note
# typed in, and the capture stays as copied.
xdotool key ctrl+End
xdotool type --delay 60 ' then'
double_copy 'copied in a pause'
wait_for "has_body 'copied in a pause'" 150 || fail "the capture in a pause is not saved:
$(rows)"
pause 2
xdotool type --delay 60 ' more'
wait_for "has_body 'captured and typed while a copy comes in then more'" 200 || fail "keys went elsewhere:
$(rows)"
has_body 'copied in a pause' || fail "the capture was changed:
$(rows)"
step "capture in a pause of typing: ok"

# The store's file alone removed, as a plain rm does (its -wal and -shm
# stay), then a word typed and a capture from another program at once: the
# helper never makes a store beside the removed one's log (which SQLite
# would read as damage); it waits while the window writes the store again,
# and every note, the word and the capture end up at the path.
before=$(note_count)
xdotool mousemove $((X + 600)) $((Y + 300)) click 1; pause
xdotool key ctrl+End
rm -f "$store"
xdotool type --delay 60 ' typed after rm'
double_copy 'copied after rm'
wait_for "has_body 'copied after rm'" 300 || fail "rm of the file alone: the capture is not at the path:
$(rows)"
typed() { sqlite3 "$store" "select count(*) from note where body like '% typed after rm'" 2>/dev/null; }
wait_for '[ "$(typed)" = 1 ]' 300 || fail "rm of the file alone: the typed word is not at the path:
$(rows)"
[ "$(note_count)" = $((before + 1)) ] || fail "rm of the file alone: $(note_count) notes, not $((before + 1))"
[ "$(sqlite3 "$store" 'pragma integrity_check')" = ok ] || fail "rm of the file alone: the store is not sound"
grep -q "malformed\|is damaged" "$TMPDIR/app.log" && fail "rm of the file alone: damage was told"
step "capture after rm of the file alone: ok"
