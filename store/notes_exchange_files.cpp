#include "store/notes_exchange_files.h"

#include "store/codable_note.h"
#include "store/note_store.h"
#include "store/notes_csv.h"
#include "store/notes_json.h"
#include "platform/own_entry.h"
#include "platform/whole_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <limits>
#include <sys/stat.h>

namespace {

// A note as the list shows it: its title, or else its first line.
QString listedName(const Note& note) {
    const QString title = note.title.value_or(QString()).trimmed();
    if (!title.isEmpty()) return title;
    const QString line = note.body.lines().first.trimmed();
    return line.isEmpty() ? QStringLiteral("an untitled note") : line;
}

ExportResult exportWhole(const std::vector<NotePtr>& notes, const QString& path, NotesExport::Format format) {
    NotesExport run(notes, path, format);
    std::optional<ExportResult> result;
    while (!result) result = run.step(std::numeric_limits<double>::infinity());
    return *result;
}

}  // namespace

ExportResult exportNotesToCsv(const std::vector<NotePtr>& notes, const QString& path) {
    return exportWhole(notes, path, NotesExport::Format::csv);
}

ExportResult exportNotesToJson(const std::vector<NotePtr>& notes, const QString& path) {
    return exportWhole(notes, path, NotesExport::Format::json);
}

// Writes the notes one record at a time, so an export of every note holds
// one note's text at a time. The old file (or none) stays when anything
// fails, a full disk included.
NotesExport::NotesExport(std::vector<NotePtr> notes, const QString& path, Format format)
    : notes_(std::move(notes)), format_(format), file_(std::make_unique<platform::WholeFileWriter>(path)) {
    ok_ = file_->append(format_ == Format::json ? QByteArray("[") : csvHeader().toUtf8());
}

NotesExport::~NotesExport() = default;

std::optional<ExportResult> NotesExport::step(double milliseconds) {
    if (!write(milliseconds)) return std::nullopt;
    return commit();
}

bool NotesExport::write(double milliseconds) {
    // Records reach the file a megabyte at a time, not a system call each.
    constexpr qsizetype kPendingBytes = 1 << 20;
    QElapsedTimer clock;
    clock.start();
    const bool json = format_ == Format::json;
    do {
        if (!ok_ || next_ == notes_.size()) {
            if (ok_ && json) pending_.append(']');
            if (ok_) ok_ = file_->append(pending_);
            pending_ = QByteArray();
            return true;
        }
        const Note& stored = *notes_[next_++];
        bool unreadable = false;
        const std::optional<QString> body = stored.body.valueWithoutKeeping(&unreadable);
        // The words that stand for a damaged body are no note's text: a
        // file holding them would be taken for the note.
        if (unreadable) {
            unreadable_.append(listedName(stored));
            continue;
        }
        const CodableNote note = CodableNote::init(stored, body);
        if (json) {
            if (anyWritten_) pending_.append(',');
            pending_.append(encodeNoteJson(note));
        } else {
            pending_.append('\n');
            pending_.append(csvRow(note).toUtf8());
        }
        anyWritten_ = true;
        if (pending_.size() >= kPendingBytes) {
            ok_ = file_->append(pending_);
            pending_.resize(0);  // keeps its room for the next megabyte
        }
    } while (clock.nsecsElapsed() < milliseconds * 1e6);
    return false;
}

ExportResult NotesExport::commit() {
    const platform::WriteOutcome outcome = file_->commit();
    return ExportResult{outcome.ok, outcome.error, unreadable_};
}

std::optional<std::vector<CodableNote>> readNotesJson(const QString& path, QString* error) {
    QFile file(path);
    struct stat opened {};
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &opened) != 0) {
        *error = QStringLiteral("Could not read \"%1\": %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Measured on the file opened, not on whatever the path names by now:
    // a file larger than a notes file can hold is never read.
    if (S_ISREG(opened.st_mode) && opened.st_size > kLargestNotesJsonBytes) {
        *error = notesJsonTooLarge();
        return std::nullopt;
    }
    // One that grows meanwhile, or is no regular file, is read no further
    // than one byte over the largest, which tells it.
    const std::optional<QByteArray> bytes = platform::readAtMost(file, opened.st_size, kLargestNotesJsonBytes, error);
    if (!bytes) {
        *error = QStringLiteral("Could not read \"%1\": %2").arg(path, *error);
        return std::nullopt;
    }
    return decodeNotesJson(*bytes, error);
}

std::optional<ImportResult> NotesImport::step(NoteContext& context, double milliseconds, size_t records) {
    QElapsedTimer clock;
    clock.start();
    const size_t last = next_ + records;
    while (next_ < notes_.size()) {
        CodableNote& note = notes_[next_];
        // Each id is looked up in the store's index as it comes: reading
        // every stored id at once would hold the caller as long as the
        // store is large.
        bool known = met_.contains(note.id);
        if (!known) {
            StoreError storeError;
            const std::optional<bool> stored = context.storesId(note.id, &storeError);
            if (!stored) {
                result_.error = QString::fromStdString("The note store could not be read: " + storeError.description);
                return result_;
            }
            known = *stored;
        }
        ++next_;
        // A second note with a stored id could never be selected or deleted.
        if (known) {
            ++result_.skipped;
        } else {
            met_.insert(note.id);
            Note::init(context, note.id, note.createdAt, note.modifiedAt, note.body, note.language,
                       note.title.value_or(QString()));
            ++result_.imported;
        }
        // Each record's text goes once it is in the store: nothing of the
        // file is held between the notes the window lists afterwards.
        note = CodableNote();
        if (next_ >= last || clock.nsecsElapsed() >= milliseconds * 1e6) return std::nullopt;
    }
    result_.ok = true;
    return result_;
}

ImportResult importNotesFromJson(NoteContext& context, const QString& path, bool save) {
    ImportResult result;
    // Everything is decoded before the first insert: a bad file adds nothing.
    auto notes = readNotesJson(path, &result.error);
    if (!notes) return result;
    NotesImport run(std::move(*notes));
    std::optional<ImportResult> done;
    while (!done) done = run.step(context, std::numeric_limits<double>::infinity());
    if (done->ok && save) saveContext(context);
    return *done;
}
