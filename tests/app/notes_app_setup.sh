# Shared start of the end-to-end scripts that drive the notes window alone:
# the store's path, onboarding already done, and a failure that shows the
# program's log.
store="$XDG_DATA_HOME/KT3WQ8ZP5R.Quillarium/Library/Application Support/Quillarium.sqlite"
mkdir -p "$XDG_CONFIG_HOME/marlowfen"
printf '[General]\nonboardingState=done\n' > "$XDG_CONFIG_HOME/marlowfen/Quillarium.conf"

fail() { echo "FAIL: $*" >&2; [ -f "$TMPDIR/app.log" ] && sed 's/^/app: /' "$TMPDIR/app.log" >&2; exit 1; }

# The id of the notes window once it shows (up to 60 s), else nothing. The
# boxes a start shows first (waiting for the store, adding the copies an
# earlier run kept) bear its name too, but are dialogs, and keys sent to one
# never reach the notes.
notes_window() {
  local id type
  for id in $(xdotool search --onlyvisible --name '^Quillarium$' 2>/dev/null); do
    type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null) || continue
    [[ "$type" == *_NET_WM_WINDOW_TYPE_NORMAL* && "$type" != *_NET_WM_WINDOW_TYPE_DIALOG* ]] || continue
    printf '%s' "$id"
    return 0
  done
  return 1
}
wait_for_notes_window() { within 60 notes_window || true; }

# Whether the X input focus is in the window $1.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Starts the program ($app, its id in $pid; its log kept over restarts) and
# clicks into its editor, which shows the newest note. Needs x11_windows.sh.
start_in_editor() {
  step "starting the program"
  "$app" >>"$TMPDIR/app.log" 2>&1 &
  pid=$!
  local win
  win=$(wait_for_notes_window)
  [ -n "$win" ] || fail "the notes window did not appear within 60 s"
  step "the notes window shows"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 600)) $((Y + 300)) click 1
  # The click makes the window the active one (it asks for that itself as it
  # first shows): the keys sent after it go to the editor it put the caret
  # in, and the window's shortcuts work.
  within 60 has_focus "$win" || fail "the notes window did not take the keyboard within 60 s of a click into it"
  step "the notes window has the keyboard"
}

# The highest row in the store, 0 with none or no store yet.
last_row() { sqlite3 -readonly "$store" "select coalesce(max(row), 0) from note" 2>/dev/null || echo 0; }
# Whether the store holds an empty note above the row $1.
empty_note_above() {
  local made
  made=$(sqlite3 -readonly "$store" "select count(*) from note where row > $1 and body = ''" 2>/dev/null) || return 1
  [ "${made:-0}" -gt 0 ]
}

# Starts a new note (Ctrl+N) and waits until it is in the store: the window
# saves it once it has made it the note that keys go into.
new_note() {
  local before
  before=$(last_row)
  xdotool key ctrl+n
  within 60 empty_note_above "$before" || fail "a new note (Ctrl+N) was not in the store within 60 s"
  step "a new note is in the store"
}

# Starts the program and puts the keyboard into a new note.
start_in_new_note() {
  start_in_editor
  new_note
}
