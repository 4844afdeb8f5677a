#!/bin/bash
# The real Quillarium ended every way a session ends it while another
# program holds the note store's lock: SIGTERM (logout, shutdown) ends it
# promptly and SIGKILL at once, and either way the next start saves every
# key typed under the lock. A start that waits for the store shows a box
# that a second start leaves up and Escape quits. As root, a settings disk
# that is full at Quit shows its alert and the program still ends, and
# SIGTERM with the store's and the state folder's disks full keeps the
# typed text in the file the log names.
#   quit_keeps_text_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
kept="$(dirname "$store")/Unsaved Changes"
settings="$XDG_CONFIG_HOME/marlowfen"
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
  wait_for_exit "$pid" || fail "the program did not quit"
  pid=""
  sqlite3 "$store" "delete from note"
}

# Run again by itself as root in a mount namespace of its own (so the small
# disk goes with it): the settings on a disk that is full at Quit. Saving
# the frame fails, the alert tells it, and once it is read the program ends.
if [ "${2:-}" = --settings-disk-full ]; then
  step "the settings disk full at Quit"
  mount -t tmpfs -o size=64k tmpfs "$settings"
  printf '[General]\nonboardingState=done\n' >"$settings/Quillarium.conf"
  start_in_editor
  dd if=/dev/zero of="$settings/filler" bs=4k 2>/dev/null || true
  window=$(xdotool search --onlyvisible --name '^Quillarium$' | tail -1)
  xdotool key ctrl+q
  # Read from the server's list of windows: xdotool's search can miss a
  # dialog mapped late.
  alert_shown() {
    local w
    for w in $(xwininfo -root -children | awk '/"Quillarium": \("Quillarium"/ {print $1}'); do
      [ $((w)) != "$window" ] && xwininfo -id "$w" | grep -q IsViewable && alert=$((w)) && return 0
    done
    return 1
  }
  wait_for alert_shown 300 || fail "no alert told of the setting not saved"
  grep -q 'Could not write ".*Quillarium.conf": disk full' "$TMPDIR/app.log" || fail "the failed write was not logged"
  xdotool windowfocus --sync "$alert"
  xdotool key Return
  wait_for_exit "$pid" || fail "after the alert the program runs on without a window"
  pid=""
  exit 0
fi

# Run again by itself as root in a mount namespace of its own: the store's
# disk and the state folder's are both full, so no file can keep what is
# typed. The log says the changes are only in memory; SIGTERM then keeps
# them in a file it names, and the next start saves them from there.
if [ "${2:-}" = --both-disks-full ]; then
  step "both disks full"
  folder=$(dirname "$store")
  state="${XDG_STATE_HOME:-$HOME/.local/state}"
  mkdir -p "$folder" "$state"
  mount -t tmpfs -o size=8m tmpfs "$folder"
  mount -t tmpfs -o size=1m tmpfs "$state"
  start_in_new_note
  xdotool type --delay 20 "saved first "
  wait_for '[ "$(newest_body)" = "saved first " ]' 600 || fail "the first words were not saved"
  dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null || true
  dd if=/dev/zero of="$state/filler" bs=4k 2>/dev/null || true
  xdotool type --delay 20 "kept nowhere"
  wait_for 'grep -q "they are only in memory" "$TMPDIR/app.log"' 600 ||
    fail "the log does not say that the changes are only in memory"
  kill -TERM "$pid"
  wait_for_exit "$pid" || fail "SIGTERM did not end the program"
  set +e; wait "$pid"; status=$?; set -e
  pid=""
  [ "$status" = 0 ] || fail "SIGTERM ended the program with status $status"
  file=$(sed -n 's/.*they are kept in \(.*\.json\), a folder emptied when the computer restarts, and saved.*/\1/p' \
    "$TMPDIR/app.log" | tail -1)
  [ -n "$file" ] || fail "the log names no file that keeps the changes"
  grep -qF "saved first kept nowhere" "$file" || fail "the file the log names does not hold the text: $file"
  rm -f "$folder/filler" "$state/filler"
  restart_and_expect "saved first kept nowhere"
  [ ! -e "$file" ] || fail "the file was not removed once its text was saved: $file"
  exit 0
fi

# An exclusive lock at start: the box says so and stays; a second start
# leaves it up and ends; Escape quits. First, while no clipboard helper has
# the store open (an exclusive lock then holds readers out).
step "an exclusive lock at start"
mkdir -p "$(dirname "$store")"
hold exclusive
start
box=$(wait_for_window Quillarium)
[ -n "$box" ] || fail "no box tells of the wait"
second=$(timeout -k 10 300 "$app" 2>&1) || fail "a second start ended with status $?: $second"
grep -q "already running" <<<"$second" || fail "a second start said: $second"
kill -0 "$pid" 2>/dev/null || fail "a second start ended the first"
[ -n "$(xdotool search --onlyvisible --name '^Quillarium$' 2>/dev/null)" ] || fail "the box went away"
xdotool windowfocus --sync "$box"
xdotool key Escape
wait_for_exit "$pid" || fail "Quit in the waiting box did not end the program"
pid=""
release
grep -q "Quit while waiting for the note store" "$TMPDIR/app.log" || fail "the quit was not logged"

for signal in TERM KILL; do
  step "$signal under the lock"
  type_under_lock "before $signal " "typed under the lock"
  kill -$signal "$pid"
  # SIGTERM is a quit: the saves are tried once more, and what the store
  # does not take stays in the file. The lock is held until the program has
  # ended: one that waited for the store would never end.
  wait_for_exit "$pid" || fail "$signal did not end the program while another program held the store"
  set +e; wait "$pid"; status=$?; set -e
  pid=""
  if [ "$signal" = TERM ]; then
    [ "$status" = 0 ] || fail "SIGTERM ended the program with status $status"
    grep -q "Ending with changes the note store has not taken; they are kept in $kept/.*\.json and saved at the next start" \
      "$TMPDIR/app.log" || fail "SIGTERM did not say where the changes the store did not take are kept"
  fi
  release
  restart_and_expect "before $signal typed under the lock"
done


if [ "$(id -u)" = 0 ]; then
  unshare --mount --propagation private "$0" "$app" --settings-disk-full || exit 1
  unshare --mount --propagation private "$0" "$app" --both-disks-full || exit 1
fi

echo "quit keeps typed text: ok"
