#!/bin/sh
# Archives the note exports older than a week and keeps the last ten archives.
set -eu

SOURCE="${HOME}/Documents/NoteExports"
TARGET=${ARCHIVE_DIR:-/var/backups/notes}
KEEP=10
today=$(date +%Y-%m-%d)

log() {
    printf '%s %s\n' "$(date +%H:%M:%S)" "$*" >&2
}

if [ ! -d "$SOURCE" ]; then
    log "nothing to archive: $SOURCE is missing"
    exit 0
fi

mkdir -p "$TARGET"
count=0
for f in "$SOURCE"/*.json; do
    [ -e "$f" ] || continue
    if [ "$(find "$f" -mtime +7)" ]; then
        count=$((count + 1))
    fi
done

if [ "$count" -gt 0 ]; then
    tar -czf "$TARGET/notes-$today.tar.gz" -C "$SOURCE" . && log "archived $count files"
else
    log 'no old exports'
fi

# Drop archives beyond the newest $KEEP
ls -1t "$TARGET"/notes-*.tar.gz 2>/dev/null | tail -n +$((KEEP + 1)) | while read -r old; do
    rm -f -- "$old"
done

cat <<EOT
Archive run finished
Files: $count
EOT
case "$1" in
    -v|--verbose) ls -l "$TARGET" ;;
    *) : ;;
esac
