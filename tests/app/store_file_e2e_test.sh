#!/bin/bash
# Removes or replaces the note store, or its log, under the running Quillarium
# window, as a user or a file system can, and types on: every character
# typed must end up in the file at the store's path, which SQLite must find
# sound, and the window must not end. As root it also runs rows on small
# disks of its own, in a mount namespace of its own.
#   store_file_e2e_test.sh PATH_TO_Quillarium [ROWS...]
# ROWS are sets of rows (removed, backups, leftovers, replaced, disks), all
# by default: ctest runs each set as a test of its own, so that a loaded
# machine stretches no one test near its time limit.
set -euo pipefail
source "$(dirname "$0")/x11_windows.sh"
# (Root in a container may lack the right to mount: then those rows skip.)
if [ "$(id -u)" = 0 ] && [ -z "${QUILL_OWN_MOUNTS:-}" ] &&
   unshare --mount --propagation private sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=1m tmpfs "$d" && umount "$d"; r=$?; rmdir "$d"; exit $r' 2>/dev/null; then
  export QUILL_OWN_MOUNTS=1
  exec unshare --mount --propagation private "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
app=$1
source "$(dirname "$0")/notes_app_setup.sh"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null || true' EXIT

quit() {
  step "quitting"
  xdotool key ctrl+q
  wait_for_exit "$pid" || fail "the window did not quit"
  step "the window ended"
  wait "$pid" || fail "the window ended with status $?"
  pid=""
  grep -q "Fatal" "$TMPDIR/app.log" && fail "a fatal error was shown"
  return 0
}

# Read-only: a look at a path the window has not made again yet must not
# make an empty store there.
newest_body() { sqlite3 -readonly "${1:-$store}" "select body from note order by modified_at desc limit 1"; }
newest_is() { [ "$(newest_body "$2" 2>/dev/null)" = "$1" ]; }
# Waits up to 60 s for the newest note at the store's path (or in $3) to
# read $1.
expect_newest() {
  within 60 newest_is "$1" "${3:-}" && return 0
  fail "$2: the newest note reads '$(newest_body "${3:-}" 2>/dev/null)', not '$1'"
}
expect_sound() {  # $2: another file than the store's path
  [ "$(sqlite3 "${2:-$store}" 'pragma integrity_check')" = ok ] || fail "$1: the store is not sound"
}

# A new store each time, made by the program, for the row named $1.
seed() { step "row: $1"; rm -f "$store" "$store-wal" "$store-shm" "$store ("*; }

# What the rows below check at the end: the notes at the store's path, the
# store sound, and each file kept aside with its bytes as they were.
count_notes() { sqlite3 -readonly "${1:-$store}" "select count(*) from note"; }
expect_count() {  # $3: another file than the store's path
  [ "$(count_notes "${3:-}")" = "$1" ] || fail "$2: $(count_notes "${3:-}") notes in ${3:-$store}, not $1"
}
expect_kept() {  # $1 the kept file's name pattern, $2 the original's copy, $3 the row
  local kept=("$store ($1 "*)
  [ "${#kept[@]}" = 1 ] && [ -f "${kept[0]}" ] || fail "$3: ${#kept[@]} files '($1 …)' beside the store, not 1"
  cmp -s "${kept[0]}" "$2" || fail "$3: the file kept aside is not the one put at the path"
}
told() {
  within 60 grep -q "$1" "$TMPDIR/app.log" || fail "$2: the user was not told '$1' within 60 s"
}
# Starts the program and types two notes; it stays open.
two_notes() {
  start_in_new_note
  xdotool type --delay 20 "one"
  expect_newest "one" "$1"
  new_note
  xdotool type --delay 20 "two"
  expect_newest "two" "$1"
}

# Ends the program with SIGTERM (a logout), which must end it with status 0.
sigterm() {
  kill -TERM "$pid"
  wait_for_exit "$pid" || fail "$1: SIGTERM did not end the program"
  local status=0; wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || fail "$1: SIGTERM ended the program with status $status"
}
has_body() { [ "$(sqlite3 -readonly "$store" "select count(*) from note where body = '$1'")" = 1 ]; }
# Starts the program, which must find what the last run left ($2, gone once
# it is merged) and put the note reading $1 at the store's path.
start_and_find() {
  start_in_editor
  within 60 has_body "$1" || fail "$3: '$1' is not at the store's path within 60 s of a start"
  [ ! -e "$2" ] || fail "$3: $2 was not merged and removed"
  quit; expect_sound "$3"
}

# The store, its log or its folder removed under the window.
rows_removed() {
  # rm, with and without the log files, while the window is open.
  for files in "" "-wal -shm"; do
    seed "rm $files"; start_in_new_note
    xdotool type --delay 20 "before"
    expect_newest "before" "rm $files"
    before=$(sqlite3 "$store" "select count(*) from note")
    rm -f "$store"; for f in $files; do rm -f "$store$f"; done
    xdotool type --delay 20 " after"
    expect_newest "before after" "rm $files"
    [ "$(sqlite3 "$store" "select count(*) from note")" = "$before" ] || fail "rm $files: notes were lost"
    quit; expect_sound "rm $files"
  done

  # The log removed while the window is open; another program writes then.
  seed "rm -wal"; start_in_new_note
  xdotool type --delay 20 "logged"
  expect_newest "logged" "rm -wal"
  rm -f "$store-wal"
  xdotool type --delay 20 " on"
  expect_newest "logged on" "rm -wal"
  quit; expect_sound "rm -wal"

  # The store's whole folder removed: made again, with every note.
  seed "folder removed"; two_notes "folder"
  rm -rf "$(dirname "$store")"
  xdotool type --delay 20 " after"
  expect_newest "two after" "folder removed"
  expect_count 2 "folder removed"
  told "was made again" "folder removed"
  quit; expect_sound "folder removed"
}

# A backup put at the store's path under the window.
rows_backups() {
  # A backup moved to the path while the window is open: merged with, so
  # that every note typed since the backup stays in the store at the path.
  seed "mv a backup"; start_in_new_note
  xdotool type --delay 20 "first"
  expect_newest "first" "mv"
  quit
  cp "$store" "$TMPDIR/backup.sqlite"
  start_in_new_note
  xdotool type --delay 20 "second"
  expect_newest "second" "mv"
  new_note
  xdotool type --delay 20 "third"
  expect_newest "third" "mv"
  mv "$TMPDIR/backup.sqlite" "$store"
  xdotool type --delay 20 " typed after"
  expect_newest "third typed after" "mv a backup"
  grep -q "A note store holding notes shown here" "$TMPDIR/app.log" || fail "mv: the user was not told"
  quit; expect_sound "mv a backup"
  [ "$(sqlite3 "$store" "select group_concat(body, ',') from (select body from note order by body)")" = \
    "first,second,third typed after" ] || fail "mv a backup: not every note typed is in the store"
  ls "$store ("* >/dev/null 2>&1 && fail "mv a backup: notes were put aside, out of sight"

  # A backup put at the path while a note it lacks is being typed into: the
  # note stays open with its text, and keys go on into it. Files named as a
  # copy put aside would be (an older build kept the replaced store so) are
  # left as they are, and nothing is put aside.
  seed "typing through a backup"; start_in_new_note
  xdotool type --delay 20 "in the backup"
  expect_newest "in the backup" "backup"
  quit
  cp "$store" "$TMPDIR/backup.sqlite"
  start_in_new_note
  xdotool type --delay 20 "typed"
  expect_newest "typed" "backup"
  taken=()
  for s in $(seq 0 4); do
    taken+=("$store (replaced $(date -d "+$s sec" '+%Y-%m-%d %H.%M.%S'))")
    echo "taken $s" > "${taken[$s]}"; cp "${taken[$s]}" "$TMPDIR/taken-$s"
  done
  mv "$TMPDIR/backup.sqlite" "$store"
  told "A note store holding notes shown here" "backup"
  xdotool type --delay 20 " on"
  expect_newest "typed on" "typing through a backup"
  expect_count 2 "typing through a backup"
  quit; expect_sound "typing through a backup"
  for s in $(seq 0 4); do
    cmp -s "${taken[$s]}" "$TMPDIR/taken-$s" || fail "backup: a file named like a kept copy was written over"
  done
  [ "$(ls "$store ("* | wc -l)" = 5 ] || fail "backup: a copy of the notes was put aside, out of sight"
}

# What a run left at or beside the store's path.
rows_leftovers() {
  # The store removed and an empty file with its journal left at the path (a
  # store being made, or its maker killed midway), then typing and a logout:
  # nothing is counted as saved in the removed file. The window says so while
  # it lasts, SIGTERM keeps every note beside the store, and once the stray
  # files are gone the next start puts them all at the path with the word typed.
  seed "stray files"; start_in_new_note
  xdotool type --delay 20 "stray"
  expect_newest "stray" "stray files"
  rm -f "$store" "$store-wal" "$store-shm"
  : >"$store"; echo "being made" >"$store-journal"
  xdotool type --delay 20 " word"
  told "could not be followed yet: Another program is making a note store" "stray files"
  sigterm "stray files"
  kept=("$store (kept while it could not be written "*")")
  [ "${#kept[@]}" = 1 ] && [ -f "${kept[0]}" ] || fail "stray files: the notes were not kept beside the store"
  grep -qF "every note shown is kept in ${kept[0]}" "$TMPDIR/app.log" || fail "stray files: the kept copy was not named"
  rm -f "$store" "$store-journal"
  start_and_find "stray word" "${kept[0]}" "stray files"

  # A file of the person's own named like the copy a run leaves while it
  # writes a removed store again: no run recorded it, so a start neither
  # merges nor removes it.
  seed "own file"; start_in_new_note
  xdotool type --delay 20 "mine"
  expect_newest "mine" "own file"
  quit
  mv "$store" "$store.remade-99999"
  rm -f "$store-wal" "$store-shm"
  start_in_editor
  quit; expect_sound "own file"
  [ -f "$store.remade-99999" ] || fail "own file: the person's file was removed"
  ! has_body "mine" || fail "own file: the person's file was merged into the store"
  rm -f "$store.remade-99999"
}

# The store's path led elsewhere or given another file.
rows_replaced() {
  # The store's path is a link into another folder, and the link's target is
  # removed: the store is written again at the target, with every note.
  seed "link target removed"; rm -rf "$TMPDIR/synced"; mkdir -p "$TMPDIR/synced" "$(dirname "$store")"
  ln -s "$TMPDIR/synced/Quillarium.sqlite" "$store"
  two_notes "link"
  rm -f "$TMPDIR/synced/Quillarium.sqlite"*
  xdotool type --delay 20 " after"
  expect_newest "two after" "link target removed"
  expect_count 2 "link target removed"
  [ -L "$store" ] && [ -f "$TMPDIR/synced/Quillarium.sqlite" ] || fail "link target removed: the link was not followed"
  told "was removed while Quillarium was open" "link target removed"
  quit; expect_sound "link target removed"
  rm -f "$store"

  # A file that is no note store, then a note store of a newer version, moved
  # onto the path: each kept aside once, untouched; the notes stay at the path.
  printf 'id,title,body\n1,an export,saved over the store\n' > "$TMPDIR/export.csv"
  for row in "foreign file" "newer store"; do
    seed "$row"; two_notes "$row"
    if [ "$row" = "foreign file" ]; then
      cp "$TMPDIR/export.csv" "$TMPDIR/put.bin"
    else
      cp "$store" "$TMPDIR/put.bin"
      sqlite3 "$TMPDIR/put.bin" "pragma user_version=99"
    fi
    cp "$TMPDIR/put.bin" "$TMPDIR/original.bin"
    mv "$TMPDIR/put.bin" "$store"
    told "cannot use as its note store" "$row"
    xdotool type --delay 20 " after"
    expect_newest "two after" "$row"
    sleep 2  # the window looks at the store's file every second: nothing more may be kept
    expect_count 2 "$row"
    quit; expect_sound "$row"
    expect_kept "not a note store" "$TMPDIR/original.bin" "$row"
    ls "$store (replaced "* >/dev/null 2>&1 && fail "$row: the notes were copied aside as replaced"
    rm -f "$store (not a note store "*
  done
}

# On small disks of its own (root only).
rows_disks() {
  [ -n "${QUILL_OWN_MOUNTS:-}" ] || { echo "skipped: the rows on small disks need root with the right to mount"; return 0; }

  # The store removed on a full disk: the window holds its space while it
  # reads the removed file, so writing it again finds no room. That is told
  # once and tried again when something changed or after a wait, never with
  # a whole copy at every check; nothing typed is lost, and once a file is
  # removed the store is at the path with every note.
  folder=$(dirname "$store")
  seed "full disk"; mkdir -p "$folder"; mount -t tmpfs -o size=4m tmpfs "$folder"
  two_notes "full disk"
  # Once the window has copied its log into the file (2 s after the last
  # save), emptying it frees nothing: it holds at most the one commit (a page
  # of 64 KiB) that started it again.
  for _ in $(seq 300); do [ "$(stat -c %s "$store-wal" 2>/dev/null || echo 0)" -gt $((32 + 65536 + 24)) ] || break; sleep 0.1; done
  dd if=/dev/zero of="$folder/an old export" bs=4k 2>/dev/null || true
  rm -f "$store" "$store-wal" "$store-shm"
  xdotool type --delay 20 " after"
  told "no room on the disk of" "full disk"
  copies=$("$here/count_creations.py" "$folder" ".copying-" 8)
  [ "$copies" -le 2 ] || fail "full disk: the whole store was copied $copies times in 8 s"
  [ "$(grep -c "no room on the disk of" "$TMPDIR/app.log")" = 1 ] || fail "full disk: told more than once"
  rm -f "$folder/an old export"
  expect_newest "two after" "full disk"
  expect_count 2 "full disk"
  quit; expect_sound "full disk"
  umount "$folder"

  # The store's path is a link into a synced folder on another disk; the
  # store there is removed and the disk taken away, its mount point read-only
  # (the folder cannot be made again; as root, modes do not stop it). The notes
  # are kept once beside the link, told with both paths, and what is typed
  # goes on into that file; the link stays as it is.
  disk="$TMPDIR/synced-disk"; target="$disk/synced/Quillarium.sqlite"
  mkdir -p "$disk"; mount -t tmpfs -o size=8m tmpfs "$disk"; mkdir -p "$disk/synced"
  seed "link to a read-only disk"; ln -s "$target" "$store"
  two_notes "link to a read-only disk"
  rm -rf "$disk/synced"; mount -t tmpfs -o ro,size=1m tmpfs "$disk"
  xdotool type --delay 20 " after"
  told "where the link $store leads, was removed while Quillarium was open and cannot be written there again" \
    "link to a read-only disk"
  sleep 2  # the window looks at the store's file every second: nothing more may be kept
  xdotool type --delay 20 " on"
  kept=("$store (kept beside the link "*")")  # not its log files
  [ "${#kept[@]}" = 1 ] && [ -f "${kept[0]}" ] || fail "link to a read-only disk: ${#kept[@]} files kept beside the link, not 1"
  expect_newest "two after on" "link to a read-only disk" "${kept[0]}"
  expect_count 2 "link to a read-only disk" "${kept[0]}"
  grep -qF "Every note shown here is kept in ${kept[0]}" "$TMPDIR/app.log" || fail "link to a read-only disk: the file was not named"
  quit; expect_sound "link to a read-only disk" "${kept[0]}"
  [ "$(readlink "$store")" = "$target" ] || fail "link to a read-only disk: the link was changed"
  umount "$disk"; umount "$disk"; rm -f "$store" "${kept[0]}"
}

# The sets of rows asked for, else all.
sets=("${@:2}")
[ ${#sets[@]} -gt 0 ] || sets=(removed backups leftovers replaced disks)
for set in "${sets[@]}"; do
  declare -F "rows_$set" >/dev/null || { echo "unknown rows: $set" >&2; exit 2; }
done
for set in "${sets[@]}"; do "rows_$set"; done
echo "ok"
