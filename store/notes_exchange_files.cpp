#include "store/notes_exchange_files.h"

#include "store/codable_note.h"
#include "store/note_store.h"
#include "store/notes_csv.h"
#include "store/notes_json.h"
#include "platform/whole_file.h"

#include <QFile>
#include <QSet>

namespace {

std::vector<CodableNote> records(const std::vector<NotePtr>& notes) {
    std::vector<CodableNote> result;
    result.reserve(notes.size());
    for (const NotePtr& note : notes) result.push_back(CodableNote::init(*note));
    return result;
}

// The old file (or none) stays when anything fails, a full disk included.
ExportResult writeWhole(const QString& path, const QByteArray& bytes) {
    const platform::WriteOutcome outcome = platform::writeWholeFile(path, bytes);
    return {outcome.ok, outcome.error};
}

}  // namespace

ExportResult exportNotesToCsv(const std::vector<NotePtr>& notes, const QString& path) {
    return writeWhole(path, encodeNotesCsv(records(notes)));
}

ExportResult exportNotesToJson(const std::vector<NotePtr>& notes, const QString& path) {
    return writeWhole(path, encodeNotesJson(records(notes)));
}

ImportResult importNotesFromJson(NoteContext& context, const QString& path) {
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
    saveContext(context);
    result.ok = true;
    return result;
}
