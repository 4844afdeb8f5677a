#include "app/notes/unsaved_changes_writer.h"

UnsavedChangesWriter::UnsavedChangesWriter(const std::string& storePath)
    : file_(storePath), shown_(file_), thread_([this] { run(); }) {}

UnsavedChangesWriter::~UnsavedChangesWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void UnsavedChangesWriter::keepSoon(std::vector<Change> changes) {
    {
        std::lock_guard lock(mutex_);
        next_ = std::move(changes);
    }
    wake_.notify_all();
}

bool UnsavedChangesWriter::keepNow(const std::vector<Change>& changes, bool lastResort) {
    std::unique_lock lock(mutex_);
    next_.reset();
    idle_.wait(lock, [this] { return !writing_; });
    const bool kept = file_.keep(changes, lastResort);
    shown_ = file_;
    shownWritten_ = ++written_;
    return kept;
}

void UnsavedChangesWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return next_ || stopping_; });
        if (!next_) return;
        const std::vector<Change> changes = std::move(*next_);
        next_.reset();
        writing_ = true;
        lock.unlock();
        file_.keep(changes);
        lock.lock();
        writing_ = false;
        idle_.notify_all();
        // Dropped with this object when it goes first, and passed over when
        // a write made later is shown already.
        QMetaObject::invokeMethod(
            this,
            [this, written = file_, count = ++written_] {
                if (count < shownWritten_) return;
                shownWritten_ = count;
                const QString pathBefore = shown_.path(), whyBefore = shown_.why();
                shown_ = written;
                if (onWritten) onWritten(pathBefore, whyBefore);
            },
            Qt::QueuedConnection);
    }
}
