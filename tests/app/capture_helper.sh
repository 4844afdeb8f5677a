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
# Copies a text twice, a moment apart, as a user pressing Ctrl+C twice; each
# xclip serves the clipboard until the helper has read it once.
double_copy() {
  printf '%s' "$1" | xclip -selection clipboard -loops 1 & pause 0.3
  printf '%s' "$1" | xclip -selection clipboard -loops 1 & pause 0.3
}
# Starts the program in $1, stopping it and its helper when the script ends.
start_with_helper() {
  "$1" >"$TMPDIR/app.log" 2>&1 &
  pid=$!
  helper_pid=""
  trap 'kill "$pid" 2>/dev/null || true; [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null || true; pkill -P $$ xclip 2>/dev/null || true' EXIT
}
