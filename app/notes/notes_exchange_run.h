#pragma once
#include "store/notes_exchange_files.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class NoteStoreAccess;

// An export or import worked on from the event loop a slice at a time, so
// that the window goes on answering (and may be closed) meanwhile. An
// export's file is flushed to disk and put in place on a thread of its own;
// an import's file is read and decoded on another. The store is reached
// from the main thread only, each slice's notes saved as one transaction in
// a context of their own, so that the window's context does not keep their
// text. Dropped before it ends, an export leaves the old file as it was (or
// the new one whole, once its flush has begun); an import keeps the notes
// saved so far, and importing the file again adds the rest.
class NotesExchangeRun final : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool ok = false;
        QString error;
        int imported = 0;  // an import's new notes
        int skipped = 0;   // an import's records already stored
    };
    using Done = std::function<void(const Outcome&)>;

    static constexpr double kSliceMs = 8;

    NotesExchangeRun(std::vector<NotePtr> notes, const QString& path, NotesExport::Format format, Done done);
    NotesExchangeRun(NoteStoreAccess& store, const QString& path, Done done);
    ~NotesExchangeRun() override;

    // "Exporting notes: 12,000 of 100,000", once the work has taken a second.
    QString progress() const;
    std::function<void()> onProgress;

private:
    void startProgressClock();
    void exportSlice();
    void importSlice();
    void prepareList(const ImportResult& result);
    void finish(const Outcome& outcome);

    std::unique_ptr<NotesExport> export_;
    std::thread committer_;  // flushes the written export to disk
    NoteStoreAccess* store_ = nullptr;
    std::unique_ptr<NotesImport> import_;
    struct Decoded;
    std::shared_ptr<Decoded> decoded_;  // shared with the thread that reads the file
    Done done_;
    QTimer slice_;
    QTimer showProgress_;
    bool progressShown_ = false;
    size_t batchNotes_ = 16;  // notes an import slice inserts and saves
};
