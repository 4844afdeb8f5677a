/*
 * Merges changes read from unsaved-changes files into a note context, then deletes those files in
 * a second step. takeUp looks up the stored note for each change and overwrites it, adds it, or
 * keeps the text under a new id. It remembers the files it used in takenUp_, which release works
 * from, so release belongs after the context is saved or its contents are in another file.
 */
#include "app/notes/earlier_runs_changes.h"

#include "app/notes/unsaved_changes_file.h"
#include "platform/log.h"
#include "store/note_context.h"

#include <QFile>
#include <QHash>
#include <QUuid>
#include <iterator>

bool EarlierRunsChanges::takeUp(const UnsavedChangesFile& kept, NoteContext& context, const StoredNotes& stored) {
    QStringList skipped;
    const QStringList files = kept.earlierFiles(&skipped);
    for (const QString& folder : skipped) platform::logWarning("Unsaved changes are not looked for in " + folder.toStdString());
    if (files.isEmpty()) return false;
    std::vector<UnsavedChangesFile::Change> changes;
    QStringList taken;
    for (const QString& file : files) {
        QString error;
        auto read = UnsavedChangesFile::read(file, &error);
        if (!read) {
            platform::logWarning("Left in place, not taken up as unsaved changes (" + error.toStdString() +
                                 "): " + file.toStdString());
            continue;
        }
        changes.insert(changes.end(), std::make_move_iterator(read->begin()), std::make_move_iterator(read->end()));
        // A file that does not read is never listed here, so release cannot delete it.
        taken << file;
    }
    // Which notes are there decides between changing and adding: unknown
    // while the store cannot be read, so the files wait for the next start.
    const std::optional<std::vector<NotePtr>> held = taken.isEmpty() ? std::nullopt : stored();
    // Returns before the context or takenUp_ is touched, so a later release leaves these files
    // alone.
    if (!held) return false;
    QHash<QString, NotePtr> byId;
    for (const NotePtr& note : *held)
        if (note->id) byId.insert(*note->id, note);
    for (const UnsavedChangesFile::Change& left : changes) {
        const CodableNote& change = left.note;
        // Null when no stored note has this id. Times compare strictly: with a note stored at 200,
        // a change from 150 is older, while one from 200 overwrites it, as it does a note without
        // a time.
        const NotePtr note = byId.value(change.id);
        // Never over newer work, and never undoing a deletion: the text
        // then becomes a note of its own.
        const bool older = note && note->modifiedAt && *note->modifiedAt > change.modifiedAt;
        if (older && *note->body == change.body && note->title.value_or(QString()) == change.title.value_or(QString()))
            continue;
        // left.stored tells a deleted note from one the store never held; the latter goes on to be
        // added under its own id.
        if (older || (!note && left.stored)) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            Note::init(context, id, change.createdAt, change.modifiedAt, change.body, change.language,
                       change.title.value_or(QString()));
            platform::logWarning("Unsaved changes to note " + change.id.toStdString() + " left by an earlier run " +
                                 (older ? "are older than the note stored since" : "are to a note deleted since") +
                                 "; they are kept as a new note, " + id.toStdString() + ".");
            continue;
        }
        if (!note) {
            Note::init(context, change.id, change.createdAt, change.modifiedAt, change.body, change.language,
                       change.title.value_or(QString()));
            continue;
        }
        note->body = change.body;
        note->title = change.title;
        note->language = change.language;
        note->modifiedAt = change.modifiedAt;
    }
    takenUp_ = taken;
    takenUpNotes_ = changes.size();
    return true;
}

void EarlierRunsChanges::release(const QString& stillKeptIn) {
    if (takenUp_.isEmpty()) return;
    // remove also fails for a file already gone, so only one still there is warned about.
    for (const QString& file : takenUp_)
        if (!QFile::remove(file) && QFile::exists(file))
            platform::logWarning("Unsaved changes taken up could not be removed, and are looked at again at the next "
                                 "start: " + file.toStdString());
    // Both texts go in with one arg call, so a %3 within a file name is not replaced.
    platform::logInfo(QStringLiteral("Changes to %1 note(s) left unsaved by an earlier run (%2) %3")
                          .arg(takenUpNotes_)
                          .arg(takenUp_.join(QStringLiteral(", ")),
                               !stillKeptIn.isEmpty() ? "are kept in " + stillKeptIn + " until the note store takes them."
                                                      : QStringLiteral("are saved in the note store."))
                          .toStdString());
    takenUp_.clear();
}
