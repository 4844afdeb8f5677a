#pragma once
#include "store/codable_note.h"
#include "store/note.h"
#include "store/note_context.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class WholeFileWriter;
}

// The file side of the notes exchange. A write goes to a temporary file that
// replaces the target only when complete, so a failure leaves no half file.

struct ExportResult {
    bool ok = false;
    QString error;  // why the file could not be written
    // Notes left out because the store holds their text damaged, named as
    // the list shows them; every other note is in the file.
    QStringList unreadable;
};
ExportResult exportNotesToCsv(const std::vector<NotePtr>& notes, const QString& path);
ExportResult exportNotesToJson(const std::vector<NotePtr>& notes, const QString& path);

// An export written some records at a time, so that a window can go on
// answering between them. Each body is read and let go in turn. Dropped
// before it is done, it leaves the old file (or none) as it was.
class NotesExport {
public:
    enum class Format { csv, json };
    NotesExport(std::vector<NotePtr> notes, const QString& path, Format format);
    ~NotesExport();
    NotesExport(const NotesExport&) = delete;
    NotesExport& operator=(const NotesExport&) = delete;

    // Writes records for about `milliseconds` (at least one); once all are
    // written, commits the file and returns its result.
    std::optional<ExportResult> step(double milliseconds);
    // The two halves of step(), for a caller that leaves the flush to disk
    // to another thread: write() until it returns true (every record
    // written, or a write failed), then commit() once, on any thread.
    bool write(double milliseconds);
    ExportResult commit();
    size_t written() const { return next_; }
    size_t total() const { return notes_.size(); }

private:
    std::vector<NotePtr> notes_;
    Format format_;
    std::unique_ptr<platform::WholeFileWriter> file_;
    QByteArray pending_;  // records not yet handed to the file
    size_t next_ = 0;
    bool anyWritten_ = false;
    QStringList unreadable_;
    bool ok_ = true;
};

struct ImportResult {
    bool ok = false;
    QString error;      // unreadable file or invalid JSON: nothing was imported
    int imported = 0;   // notes inserted and saved
    int skipped = 0;    // records whose id is already stored (or repeats in the file)
};
// Decodes the whole file first; then inserts every record whose id is new
// into the context and, unless the caller saves it, saves it (saveContext).
ImportResult importNotesFromJson(NoteContext& context, const QString& path, bool save = true);

// The two halves of an import, for a caller that decodes off its thread and
// inserts some records at a time. readNotesJson reads and decodes the file
// (no store access); nothing when it cannot, with the reason in `error`.
std::optional<std::vector<CodableNote>> readNotesJson(const QString& path, QString* error);

// Inserts the records whose id is neither stored nor met earlier in the
// file; does not save. Each step may insert into a context of its own.
class NotesImport {
public:
    explicit NotesImport(std::vector<CodableNote> notes) : notes_(std::move(notes)) {}
    // Inserts records into `context` for about `milliseconds` (at least
    // one, at most `records`); the result once every record is done (ok
    // false when the store could not be read).
    std::optional<ImportResult> step(NoteContext& context, double milliseconds, size_t records = SIZE_MAX);
    size_t done() const { return next_; }
    // Notes inserted so far (records whose id was new).
    size_t imported() const { return static_cast<size_t>(result_.imported); }
    size_t total() const { return notes_.size(); }

private:
    std::vector<CodableNote> notes_;
    QSet<QString> met_;  // ids of the file's records inserted so far
    size_t next_ = 0;
    ImportResult result_;
};
