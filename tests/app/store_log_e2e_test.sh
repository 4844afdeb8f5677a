#!/bin/bash
# A file put at the store's path is never read with another file's log: the
# real Quillarium and its clipboard helper on an X server of their own, a
# backup moved back while the helper (or a crashed window) still has the
# old store's -wal and -shm there, the store moved out and back while the
# window runs, and its log removed by hand under a reader. Every capture and
# every word typed must end up in the file at the path, which SQLite must
# find sound.
#   store_log_e2e_test.sh PATH_TO_Quillarium
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
source "$(dirname "$0")/capture_helper.sh"
app=$1
source "$(dirname "$0")/notes_app_setup.sh"

pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null || true; pkill -P $$ xclip 2>/dev/null || true' EXIT
quit() {
  xdotool key ctrl+q
  wait_for_exit "$pid" || fail "the window did not quit"
  wait "$pid" || fail "the window ended with status $?"
  pid=""
}
count() { sqlite3 -readonly "$store" "select count(*) from note where body = '$1'" 2>/dev/null || echo 0; }
expect_note() {  # $1 body, $2 what was done
  wait_for "[ \"\$(count '$1')\" = 1 ]" 300 || fail "$2: '$1' is not in the file at the path:
$(sqlite3 "$store" 'select body from note' 2>&1)"
}
expect_sound() {
  [ "$(sqlite3 "$store" 'pragma integrity_check' 2>&1)" = ok ] || fail "$1: the store at the path is not sound"
  grep -q "Fatal\|malformed\|is damaged" "$TMPDIR/app.log" && fail "$1: damage or a fatal error was told"
  return 0
}
# A compacted copy, as a backup tool may make: its pages lie elsewhere than
# the store's, so another file's log read with it is damage.
backup() { rm -f "$TMPDIR/backup.sqlite"; sqlite3 "$store" "vacuum into '$TMPDIR/backup.sqlite'"; }

start_in_editor
wait_for helper_running 300 || fail "the clipboard helper is not running"
wait_for_helper_started || fail "the helper did not say it started"
new_note
xdotool type --delay 20 'typed first'
expect_note 'typed first' "typing"
backup
# Captures after the backup, while the window is closed: the helper's
# connection is the only one, and its log files stay at the path.
quit
helper_running || fail "the helper ended with the window"
for n in 1 2 3; do double_copy "captured $n"; pause 0.5; done
expect_note 'captured 3' "captures with the window closed"

# The backup moved back onto the path beside the helper's log files.
mv "$TMPDIR/backup.sqlite" "$store"
double_copy 'captured onto the backup'
expect_note 'captured onto the backup' "a backup put back beside the helper's log"
expect_sound "a backup put back beside the helper's log"
start_in_editor
sleep 3
kill -0 "$pid" 2>/dev/null || fail "a backup put back beside the helper's log: the window ended"
expect_sound "a backup put back beside the helper's log, then a start"
[ "$(count 'typed first')" = 1 ] || fail "the backup's own note is gone"
step "a backup put back beside the helper's log: ok"

# A crash leaves the window's log at the path, with saves in it; a backup
# moved back then must open whole, the log kept aside and never read with it.
backup
new_note
xdotool type --delay 20 'typed before the crash'
expect_note 'typed before the crash' "typing before the crash"
kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""
[ -s "$store-wal" ] || fail "the crashed window left no log to test with"
mv "$TMPDIR/backup.sqlite" "$store"
start_in_editor
sleep 3
kill -0 "$pid" 2>/dev/null || fail "a backup put back after a crash: the window ended"
grep -q "damaged" "$TMPDIR/app.log" && fail "a backup put back after a crash was told damaged"
expect_sound "a backup put back after a crash"
# The start reads the kept log with the backup: its notes come back when
# the two read as one whole store, else the log stays, and the start says so.
wait_for "grep -q 'was not read into the note store' '$TMPDIR/app.log' || [ \"\$(count 'typed before the crash')\" = 1 ]" 300 ||
  fail "the crashed run's log was neither read with the backup nor told"
double_copy 'captured after the crash'
expect_note 'captured after the crash' "a capture after the crash"
step "a backup put back after a crash: ok"

# A plain byte copy made while the log held nothing: the crashed run's log
# reads whole with it, and the next start shows the notes only in that log.
sqlite3 "$store" "pragma wal_checkpoint(truncate)" >/dev/null
rm -f "$TMPDIR/backup.sqlite"; cp "$store" "$TMPDIR/backup.sqlite"
new_note
xdotool type --delay 20 'only in the crashed log'
expect_note 'only in the crashed log' "typing before the second crash"
kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""
[ -s "$store-wal" ] || fail "the crashed window left no log to test with"
kept_logs() { find "$(dirname "$store")" -maxdepth 1 -name "$(basename "$store") (log of a removed store *" | wc -l; }
kept_before=$(kept_logs)
mv "$TMPDIR/backup.sqlite" "$store"
start_in_editor
# Read by this start, or by the next when this start's own opening kept it
# aside (the helper held the crashed run's log a moment longer).
if ! wait_for "[ \"\$(count 'only in the crashed log')\" = 1 ]" 150; then
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  start_in_editor
fi
expect_note 'only in the crashed log' "a byte copy put back after a crash, then a start or the next"
expect_sound "a byte copy put back after a crash"
[ "$(kept_logs)" = "$kept_before" ] ||
  fail "the log read with the byte copy was not removed"
step "a byte copy put back after a crash: ok"

# A backup put back while the window runs, a capture and a word typed at
# once: the helper never opens the backup beside the window's live log; it
# waits until the window follows, and both end up in the file at the path.
backup
new_note
xdotool type --delay 20 'before the backup went back'
expect_note 'before the backup went back' "typing before the backup went back"
mv "$TMPDIR/backup.sqlite" "$store"
double_copy 'copied onto the running backup'
xdotool type --delay 20 ' and after'
expect_note 'copied onto the running backup' "a backup put back while the window runs"
expect_note 'before the backup went back and after' "a backup put back while the window runs"
expect_sound "a backup put back while the window runs"
step "a backup put back while the window runs: ok"

# The log removed by hand while another program reads an older state: the
# window cannot write that log into the file yet, and its index stays at
# the path. The helper waits rather than open the store with that index
# beside a log of its own; a capture and words typed meanwhile end in the
# file once the reader is done.
logged=$(wc -l <"$TMPDIR/app.log")
mkfifo "$TMPDIR/reader.in"
python3 -c '
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN"); c.execute("SELECT count(*) FROM note").fetchall()
print("held", flush=True)
open(sys.argv[2]).readline()
c.execute("COMMIT")
' "$store" "$TMPDIR/reader.in" >"$TMPDIR/reader.out" &
reader=$!
wait_for "grep -q held '$TMPDIR/reader.out'" 300 || fail "the reader did not start"
new_note
xdotool type --delay 20 'typed under the reader'
expect_note 'typed under the reader' "typing under a reader"
rm "$store-wal"
wait_for "grep -q 'removed log could not be copied into it yet' '$TMPDIR/app.log'" 300 ||
  fail "the window did not find its log removed"
double_copy 'copied without a log'
xdotool type --delay 20 ' and on'
echo >"$TMPDIR/reader.in"
wait "$reader"
expect_note 'copied without a log' "a capture after the log was removed"
expect_note 'typed under the reader and on' "typing after the log was removed"
expect_sound "the log removed under a reader"
tail -n +$((logged + 1)) "$TMPDIR/app.log" >"$TMPDIR/since-removed.log"
grep -q "disk I/O error" "$TMPDIR/since-removed.log" && fail "a store was read with an index whose log was removed"
step "the log removed under a reader: ok"

# The store moved out and back (a file manager's undo) while the window
# runs, with a capture and a typed word while it is out and once it is back.
# The capture made while it is out is saved in the store written again at
# the path, which the file moved back then replaces: only a merge of the two
# keeps it.
new_note
xdotool type --delay 20 'word one'
expect_note 'word one' "typing before the move"
mv "$store" "$TMPDIR/moved.sqlite"
double_copy 'copied while out'
xdotool type --delay 20 ' out'
expect_note 'copied while out' "a capture while the store is out"
expect_note 'word one out' "typing while the store is out"
mv "$TMPDIR/moved.sqlite" "$store"
double_copy 'copied once back'
xdotool type --delay 20 ' two'
expect_note 'copied once back' "moved out and back"
expect_note 'copied while out' "moved out and back"
expect_note 'word one out two' "moved out and back"
quit
expect_sound "moved out and back"
step "the store moved out and back: ok"
