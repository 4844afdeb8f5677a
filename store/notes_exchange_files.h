#pragma once
#include "store/note.h"
#include "store/note_context.h"

#include <QString>
#include <vector>

// The file side of the notes exchange. A write goes to a temporary file that
// replaces the target only when complete, so a failure leaves no half file.

struct ExportResult {
    bool ok = false;
    QString error;  // why the file could not be written
};
ExportResult exportNotesToCsv(const std::vector<NotePtr>& notes, const QString& path);
ExportResult exportNotesToJson(const std::vector<NotePtr>& notes, const QString& path);

struct ImportResult {
    bool ok = false;
    QString error;      // unreadable file or invalid JSON: nothing was imported
    int imported = 0;   // notes inserted and saved
    int skipped = 0;    // records whose id is already stored (or repeats in the file)
};
// Decodes the whole file first; then inserts every record whose id is new
// into the context and, unless the caller saves it, saves it (saveContext).
ImportResult importNotesFromJson(NoteContext& context, const QString& path, bool save = true);
