#pragma once
#include "store/notes_exchange_files.h"

#include <QObject>
#include <QString>
#include <QStringList>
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
// text. While the store cannot take a save, an import waits as one piece of
// work: no new notes are read into the store until what waits is written,
// so that each try costs one batch however many notes are left; it ends
// once every note is stored, or, when the store cannot be written for a
// cause a person has to remove, says how many were stored and what became
// of the rest. Dropped before it ends, an export leaves the old file as it
// was (or the new one whole, once its flush has begun); an import keeps the
// notes saved so far, and importing the file again adds the rest.
class NotesExchangeRun final : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool ok = false;
        QString error;
        bool someStored = false;  // not ok, yet some notes were stored
        int imported = 0;         // an import's new notes
        int skipped = 0;          // an import's records already stored
    };
    using Done = std::function<void(const Outcome&)>;

    static constexpr double kSliceMs = 8;
    // How often an import waiting for the store looks whether it is done.
    static constexpr int kStoreCheckMs = 100;
    // Notes whose texts one turn reads and makes into notes after an
    // import: a few milliseconds.
    static constexpr size_t kPreparedRowsPerTurn = 1000;

    NotesExchangeRun(std::vector<NotePtr> notes, const QString& path, NotesExport::Format format, Done done);
    // `listed`: the context the window lists its notes from, whose notes
    // of the imported rows are made here a part at a time.
    NotesExchangeRun(NoteStoreAccess& store, NoteContext& listed, const QString& path, Done done);
    ~NotesExchangeRun() override;

    // The notes an export left out, their text damaged in the store
    // (ExportResult::unreadable); known once it is done.
    const QStringList& unreadable() const { return unreadable_; }

    // "Exporting notes: 12,000 of 100,000", once the work has taken a second.
    QString progress() const;
    std::function<void()> onProgress;

private:
    void startProgressClock();
    void exportSlice();
    void importSlice();
    // Waits until the store took every pending save, then goes on.
    void waitForStore();
    void checkStore();
    void prepareList(const ImportResult& result);
    void prepareListPart(const ImportResult& result);
    void finish(const Outcome& outcome);

    std::unique_ptr<NotesExport> export_;
    std::thread committer_;  // flushes the written export to disk
    QStringList unreadable_;
    NoteStoreAccess* store_ = nullptr;
    std::unique_ptr<NotesImport> import_;
    struct Decoded;
    std::shared_ptr<Decoded> decoded_;  // shared with the thread that reads the file
    Done done_;
    QTimer slice_;
    QTimer showProgress_;
    bool progressShown_ = false;
    size_t batchNotes_ = 16;  // notes an import slice inserts and saves
    size_t stored_ = 0;       // notes of the file the store holds
    std::shared_ptr<NoteContext> waiting_;  // the batch the store has not taken yet
    size_t waitingNotes_ = 0;
    std::optional<ImportResult> imported_;  // once every record is done
    NoteContext* listed_ = nullptr;  // reads ahead for the list
    QTimer storeCheck_;                     // while waiting for the store
};
