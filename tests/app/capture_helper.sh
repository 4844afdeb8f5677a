# Shell helpers for the end-to-end scripts that run Quillarium with its
# clipboard helper. Expects $store to name the note store file.
helper_name=com.marlowfen.QuillariumClipboard
pause() { sleep "${1:-0.4}"; }
bus() { dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / "org.freedesktop.DBus.$1" "string:$helper_name" 2>/dev/null; }
helper_running() { bus NameHasOwner | grep -q true; }
note_count() { [ -f "$store" ] && sqlite3 "$store" "select count(*) from note" || echo 0; }
# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() {
  for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
# Copies a text twice as a user pressing Ctrl+C twice in an editor: one
# program takes the clipboard again once the helper has read the first copy
# (two xclip processes started a moment apart can start more than a second
# apart on a loaded machine), and serves it until the next copy takes it.
double_copy() { "${QUILL_DOUBLE_COPIER:?set by ctest to the double_copier program}" "$1"; }
# Waits until the helper says it watches the clipboard (it takes its bus
# name before that); its output goes where the program's does.
wait_for_helper_started() {
  wait_for 'grep -q "Clipboard helper started" "$TMPDIR/app.log"' 300
}
# Waits until the editor of the window $1 shows the text $2, read as a user
# would: a click into it, select all, copy. The copies are 1.5 s apart, so
# the helper never takes two of them for a double copy.
wait_for_editor_text() {
  local shown="" X Y
  eval "$(xdotool getwindowgeometry --shell "$1")"
  for _ in $(seq 20); do
    pause 1.5
    xdotool mousemove $((X + 600)) $((Y + 300)) click 1; pause
    xdotool key ctrl+a ctrl+c; pause
    shown=$(timeout 10 xclip -o -selection clipboard 2>/dev/null || true)
    [ "$shown" = "$2" ] && return 0
  done
  echo "the window's editor shows '$shown'" >&2
  return 1
}
# Starts the program in $1, stopping it and its helper when the script ends.
start_with_helper() {
  "$1" >"$TMPDIR/app.log" 2>&1 &
  pid=$!
  helper_pid=""
  trap 'kill "$pid" 2>/dev/null || true; [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null || true; pkill -P $$ xclip 2>/dev/null || true' EXIT
}
