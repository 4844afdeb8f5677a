#include "store/notes_exchange_files.h"

#include "store/codable_note.h"
#include "store/note_store.h"
#include "store/notes_csv.h"
#include "store/notes_json.h"
#include "platform/own_entry.h"
#include "platform/whole_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// What a path names when it is no file of bytes, in words; empty for a
// regular file.
QString kindOfEntry(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

QString notAFile(const QString& path, const QString& kind, bool link) {
    return QStringLiteral("Could not read \"%1\": it is %2%3, not a file. Only a file of notes can be imported; "
                          "nothing was read.")
        .arg(path, link ? QStringLiteral("a link to ") : QString(), kind);
}

std::optional<std::vector<CodableNote>> readOpened(QFile& file, const QString& path, qint64 size, QString* error) {
    // Measured on the file opened, not on whatever the path names by now:
    // a file larger than a notes file can hold is never read.
    if (size > kLargestNotesJsonBytes) {
        *error = notesJsonTooLarge();
        return std::nullopt;
    }
    // One that grows meanwhile is read no further than one byte over the
    // largest, which tells it.
    const std::optional<QByteArray> bytes = platform::readAtMost(file, size, kLargestNotesJsonBytes, error);
    if (!bytes) {
        *error = QStringLiteral("Could not read \"%1\": %2").arg(path, *error);
        return std::nullopt;
    }
    return decodeNotesJson(*bytes, error);
}

}  // namespace

std::optional<std::vector<CodableNote>> readNotesJson(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // A pipe's read may wait for ever and a device's never end: what is no
    // regular file (or a link to one) is never opened.
    struct stat named {}, entry {};
    if (::stat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode)) {
        *error = notAFile(path, kindOfEntry(named.st_mode),
                          ::lstat(name.constData(), &entry) == 0 && S_ISLNK(entry.st_mode));
        return std::nullopt;
    }
    // Without waiting for a writer, should a pipe take the file's place
    // meanwhile; that is told from the file opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("Could not read \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    QFile file;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = S_ISREG(opened.st_mode) ? QStringLiteral("Could not read \"%1\": %2").arg(path, file.errorString())
                                          : notAFile(path, kindOfEntry(opened.st_mode), false);
        ::close(fd);
        return std::nullopt;
    }
    // A file near the largest may not fit in memory: told, and nothing
    // imported, rather than the end of the program.
    try {
        return readOpened(file, path, opened.st_size, error);
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("Could not read \"%1\": there is not enough memory for its %2 MB.")
                     .arg(path)
                     .arg(QLocale(QLocale::English).toString((opened.st_size + 999'999) / 1'000'000));
        return std::nullopt;
    }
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
