#include "app/notes/notes_exchange_run.h"

#include "app/notes/note_store_access.h"
#include "app/notes/unsaved_changes_file.h"
#include "store/note_store.h"
#include "store/note_store_container.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QThread>

#include <algorithm>

struct NotesExchangeRun::Decoded {
    std::optional<std::vector<CodableNote>> notes;
    QString error;
};

NotesExchangeRun::NotesExchangeRun(std::vector<NotePtr> notes, const QString& path, NotesExport::Format format,
                                   Done done)
    : export_(std::make_unique<NotesExport>(std::move(notes), path, format)), done_(std::move(done)) {
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &NotesExchangeRun::exportSlice);
    slice_.start();
    startProgressClock();
}

NotesExchangeRun::NotesExchangeRun(NoteStoreAccess& store, NoteContext& listed, const QString& path, Done done)
    : store_(&store), decoded_(std::make_shared<Decoded>()), done_(std::move(done)), listed_(&listed) {
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &NotesExchangeRun::importSlice);
    storeCheck_.setInterval(kStoreCheckMs);
    connect(&storeCheck_, &QTimer::timeout, this, &NotesExchangeRun::checkStore);
    startProgressClock();
    // While the file is read, the log the first batch writes into is
    // started on the store's own thread.
    store.store().readyLogSoon();
    // Reading and decoding touch no store: off the main thread. The thread
    // keeps what it decodes alive however the window ends.
    QThread* reader = QThread::create([decoded = decoded_, path] { decoded->notes = readNotesJson(path, &decoded->error); });
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    connect(reader, &QThread::finished, this, [this] {
        if (!decoded_->notes) {
            finish({false, decoded_->error});
            return;
        }
        import_ = std::make_unique<NotesImport>(std::move(*decoded_->notes));
        decoded_.reset();
        slice_.start();
    });
    reader->start();
}

// A commit under way ends first: the file is then whole at its path.
NotesExchangeRun::~NotesExchangeRun() {
    if (committer_.joinable()) committer_.join();
}

// Progress shows once the work has taken a second.
void NotesExchangeRun::startProgressClock() {
    showProgress_.setSingleShot(true);
    showProgress_.setInterval(1000);
    connect(&showProgress_, &QTimer::timeout, this, [this] {
        progressShown_ = true;
        if (onProgress) onProgress();
    });
    showProgress_.start();
}

void NotesExchangeRun::exportSlice() {
    const bool written = export_->write(kSliceMs);
    if (progressShown_ && onProgress) onProgress();
    if (!written) return;
    slice_.stop();
    // Flushing tens of megabytes to disk takes longer than the window may
    // wait: the file is committed on a thread of its own.
    committer_ = std::thread([this] {
        const ExportResult result = export_->commit();
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                committer_.join();
                unreadable_ = result.unreadable;
                finish({result.ok, result.error});
            },
            Qt::QueuedConnection);
    });
}

void NotesExchangeRun::importSlice() {
    // Whatever waits for the store goes first (the window's edits or a batch
    // of this import): a new batch would only wait beside it.
    if (store_->hasPendingSaves()) {
        waitForStore();
        return;
    }
    // Each slice's notes go in one transaction of a context of their own,
    // let go once written.
    // Saving costs more than inserting: a slice holds as many notes as
    // were inserted and saved within it last time.
    QElapsedTimer clock;
    clock.start();
    auto batch = store_->store().newBackgroundContext();
    const size_t before = import_->imported();
    const std::optional<ImportResult> result = import_->step(*batch, kSliceMs, batchNotes_);
    if (!result || result->ok) {
        // A batch the store does not take at once waits with the rest:
        // the window never waits for another program's lock on its behalf.
        store_->saveWithoutWaiting(batch);
        const size_t notes = import_->imported() - before;
        if (batch->hasUnsaved()) {
            waiting_ = batch;
            waitingNotes_ = notes;
        } else {
            stored_ += notes;
            // The batch's search copies are folded in the same slice, not
            // all at once at the next search or pause.
            StoreError later;  // what stays pending is folded then
            batch->foldPendingSearchCopies(&later);
        }
    }
    const double took = clock.nsecsElapsed() / 1e6;
    if (took > kSliceMs * 2) {
        batchNotes_ = std::max<size_t>(1, batchNotes_ / 2);
    } else if (took < kSliceMs / 2) {
        batchNotes_ = std::min<size_t>(1 << 14, batchNotes_ * 2);
    }
    if (progressShown_ && onProgress) onProgress();
    if (result && !result->ok) {
        finish({false, result->error, stored_ > 0});
        return;
    }
    if (result) imported_ = result;
    if (waiting_) {
        waitForStore();
        return;
    }
    if (!result) return;
    slice_.stop();
    QTimer::singleShot(0, this, [this, counts = *result] { prepareList(counts); });
}

void NotesExchangeRun::waitForStore() {
    slice_.stop();
    if (!storeCheck_.isActive()) storeCheck_.start();
    if (progressShown_ && onProgress) onProgress();
}

void NotesExchangeRun::checkStore() {
    const QString problem = store_->problem();
    if (!problem.isEmpty()) {
        // Told once the unsaved-changes file's write of them ended (on the
        // writer's thread): a file is named only once it holds them. Saves
        // given up at Close are in it already.
        if (waiting_ && store_->hasPendingSaves() && !store_->keptShowsWhatWaits()) return;
        // Not a wait that ends by itself: the user is told what the store
        // holds now and what becomes of the rest.
        QString told = QStringLiteral("%1 of the file's notes were stored before the note store stopped taking "
                                      "changes. %2")
                           .arg(stored_)
                           .arg(problem);
        const UnsavedChangesFile& kept = store_->keptChanges();
        if (waiting_)
            told += kept.holdsLatest()
                        ? QStringLiteral("\n%1 more are kept in %2 and saved once it can be written.")
                              .arg(waitingNotes_)
                              .arg(kept.path())
                        : QStringLiteral("\n%1 more are only in memory, as no file could take them (%2), and are "
                                         "saved once it can be written.")
                              .arg(waitingNotes_)
                              .arg(kept.whyInWords());
        if (!imported_) told += QStringLiteral("\nImporting the file again then adds the others.");
        finish({false, told, stored_ > 0});
        return;
    }
    // Still waiting; or the window gave up its saves (they are in its
    // unsaved-changes file) and ends with this run.
    if (store_->hasPendingSaves() || (waiting_ && waiting_->hasUnsaved())) return;
    storeCheck_.stop();
    if (waiting_) {
        stored_ += waitingNotes_;
        StoreError later;
        waiting_->foldPendingSearchCopies(&later);
        waiting_.reset();
        waitingNotes_ = 0;
    }
    if (imported_)
        QTimer::singleShot(0, this, [this] { prepareList(*imported_); });
    else
        slice_.start();
    if (progressShown_ && onProgress) onProgress();
}

// The window lists every note anew after an import. The store reads the new
// order and the imported notes' texts, and makes their notes in the window's
// context, here, a part per turn of the event loop, so that the window's
// fetch only lists what was made and no turn holds the window long.
void NotesExchangeRun::prepareList(const ImportResult& result) {
    // The log the import filled is copied on the store's own thread, not
    // by the window once saves pause.
    store_->store().copyLogSoon();
    prepareListPart(result);
}

void NotesExchangeRun::prepareListPart(const ImportResult& result) {
    if (!store_->prepareFetchPart(*listed_, kPreparedRowsPerTurn)) {
        QTimer::singleShot(0, this, [this, result] { prepareListPart(result); });
        return;
    }
    // What the import's saves left in the connection's page cache goes.
    store_->store().releaseMemory();
    QTimer::singleShot(0, this, [this, result] { finish({true, {}, false, result.imported, result.skipped}); });
}

void NotesExchangeRun::finish(const Outcome& outcome) {
    slice_.stop();
    storeCheck_.stop();
    showProgress_.stop();
    progressShown_ = false;
    if (onProgress) onProgress();
    // `done` may drop this object: nothing of it is used after.
    Done done = std::move(done_);
    done(outcome);
}

QString NotesExchangeRun::progress() const {
    if (!progressShown_) return QString();
    const QLocale locale(QLocale::English);
    if (export_) {
        return QStringLiteral("Exporting notes: %1 of %2")
            .arg(locale.toString(qulonglong(export_->written())), locale.toString(qulonglong(export_->total())));
    }
    if (!import_) return QStringLiteral("Reading the notes to import…");
    const QString done = QStringLiteral("Importing notes: %1 of %2")
                             .arg(locale.toString(qulonglong(import_->done())),
                                  locale.toString(qulonglong(import_->total())));
    if (!storeCheck_.isActive()) return done;
    if (store_->waitsForAnotherProgram())
        return done + QStringLiteral(". Waiting for another program to finish with the note store; the import goes "
                                     "on then.");
    return done + QStringLiteral(". Waiting for the note store to take the notes so far.");
}
