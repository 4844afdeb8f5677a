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
wait_for_notes_window() {
  local id type
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name '^Quillarium$' 2>/dev/null); do
      type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null) || continue
      [[ "$type" == *_NET_WM_WINDOW_TYPE_NORMAL* && "$type" != *_NET_WM_WINDOW_TYPE_DIALOG* ]] || continue
      printf '%s' "$id"
      return
    done
    sleep 0.1
  done
}

# Starts the program ($app, its id in $pid; its log kept over restarts) and
# clicks into its editor, which shows the newest note. Needs x11_windows.sh.
start_in_editor() {
  "$app" >>"$TMPDIR/app.log" 2>&1 &
  pid=$!
  local win
  win=$(wait_for_notes_window)
  [ -n "$win" ] || fail "the window did not appear"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 600)) $((Y + 300)) click 1
}

# Starts the program and puts the keyboard into a new note.
start_in_new_note() {
  start_in_editor
  xdotool key ctrl+n
  sleep 0.5
}
