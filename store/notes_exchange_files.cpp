#include "store/notes_exchange_files.h"

#include "store/codable_note.h"
#include "store/note_store.h"
#include "store/notes_csv.h"
#include "store/notes_json.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <functional>

namespace {

// Writes the notes one record at a time, each body read and let go in
// turn, so an export of every note holds one note's text at a time.
// QSaveFile writes beside the target and renames only after a complete
// write, so the old file (or none) stays when anything fails.
// `start`, then each record after `separator` (the first after
// `firstSeparator`), then `end`.
ExportResult writeRecords(const QString& path, const std::vector<NotePtr>& notes, const QByteArray& start,
                          const QByteArray& firstSeparator, const QByteArray& separator, const QByteArray& end,
                          const std::function<QByteArray(const CodableNote&)>& encode) {
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(start) == start.size();
    for (size_t i = 0; written && i < notes.size(); ++i) {
        const QByteArray record = (i > 0 ? separator : firstSeparator) + encode(CodableNote::init(*notes[i]));
        written = file.write(record) == record.size();
    }
    if (!written || file.write(end) != end.size() || !file.commit())
        return {false, QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString())};
    return {true, {}};
}

}  // namespace

ExportResult exportNotesToCsv(const std::vector<NotePtr>& notes, const QString& path) {
    return writeRecords(path, notes, csvHeader().toUtf8(), "\n", "\n", {},
                        [](const CodableNote& note) { return csvRow(note).toUtf8(); });
}

ExportResult exportNotesToJson(const std::vector<NotePtr>& notes, const QString& path) {
    return writeRecords(path, notes, "[", {}, ",", "]", encodeNoteJson);
}

ImportResult importNotesFromJson(NoteContext& context, const QString& path, bool save) {
    ImportResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Could not read \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("Could not read \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    // Everything is decoded before the first insert: a bad file adds nothing.
    const auto notes = decodeNotesJson(bytes, &result.error);
    if (!notes) return result;

    StoreError storeError;
    auto known = context.knownIds(&storeError);
    if (!known) {
        result.error = QString::fromStdString("The note store could not be read: " +
                                              storeError.description);
        return result;
    }
    for (const CodableNote& note : *notes) {
        // A second note with a stored id could never be selected or deleted.
        if (known->contains(note.id)) {
            ++result.skipped;
            continue;
        }
        known->insert(note.id);
        Note::init(context, note.id, note.createdAt, note.modifiedAt, note.body, note.language,
                   note.title.value_or(QString()));
        ++result.imported;
    }
    if (save) saveContext(context);
    result.ok = true;
    return result;
}
