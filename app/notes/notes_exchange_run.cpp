#include "app/notes/notes_exchange_run.h"

#include "app/notes/note_store_access.h"
#include "store/note_store.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <QThread>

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

NotesExchangeRun::NotesExchangeRun(NoteStoreAccess& store, const QString& path, Done done)
    : store_(&store), decoded_(std::make_shared<Decoded>()), done_(std::move(done)) {
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &NotesExchangeRun::importSlice);
    startProgressClock();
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

NotesExchangeRun::~NotesExchangeRun() = default;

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
    const std::optional<ExportResult> result = export_->step(kSliceMs);
    if (progressShown_ && onProgress) onProgress();
    if (result) finish({result->ok, result->error});
}

void NotesExchangeRun::importSlice() {
    // Each slice's notes go in one transaction of a context of their own,
    // let go once written.
    // Saving costs more than inserting: a slice holds as many notes as
    // were inserted and saved within it last time.
    QElapsedTimer clock;
    clock.start();
    auto batch = store_->store().newBackgroundContext();
    const std::optional<ImportResult> result = import_->step(*batch, kSliceMs, batchNotes_);
    if (!result || result->ok) store_->save(batch);
    const double took = clock.nsecsElapsed() / 1e6;
    if (took > kSliceMs * 2) {
        batchNotes_ = std::max<size_t>(1, batchNotes_ / 2);
    } else if (took < kSliceMs / 2) {
        batchNotes_ = std::min<size_t>(1 << 14, batchNotes_ * 2);
    }
    if (progressShown_ && onProgress) onProgress();
    if (result) finish({result->ok, result->error});
}

void NotesExchangeRun::finish(const Outcome& outcome) {
    slice_.stop();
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
    return QStringLiteral("Importing notes: %1 of %2")
        .arg(locale.toString(qulonglong(import_->done())), locale.toString(qulonglong(import_->total())));
}
