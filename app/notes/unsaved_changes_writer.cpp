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

void UnsavedChangesWriter::keepSoon(std::vector<Change> changes, bool lastResort, std::function<void()> then) {
    {
        std::lock_guard lock(mutex_);
        next_ = Handed{std::move(changes), lastResort};
        if (then) then_.push_back(std::move(then));
    }
    wake_.notify_all();
}

bool UnsavedChangesWriter::showsLocked(const std::vector<Change>& changes, bool lastResort) const {
    // Written on that thread and not yet shown: not known here yet.
    if (next_ || writing_ || shownWritten_ != written_) return false;
    return shownHanded_.changes == changes && (shown_.holdsLatest() || shownHanded_.lastResort || !lastResort);
}

bool UnsavedChangesWriter::shows(const std::vector<Change>& changes, bool lastResort) const {
    std::lock_guard lock(mutex_);
    return showsLocked(changes, lastResort);
}

bool UnsavedChangesWriter::keepNow(const std::vector<Change>& changes, bool lastResort) {
    std::unique_lock lock(mutex_);
    // The same words again (Close asked twice, then closing anyway): a
    // flush of the window's thread spared while the disk may be busy.
    if (showsLocked(changes, lastResort)) return shown_.holdsLatest();
    next_.reset();
    idle_.wait(lock, [this] { return !writing_; });
    const bool kept = file_.keep(changes, lastResort);
    shown_ = file_;
    shownHanded_ = {changes, lastResort};
    shownWritten_ = ++written_;
    // Shown now, as the write they waited for would have been.
    for (std::function<void()>& then : std::exchange(then_, {}))
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
    return kept;
}

void UnsavedChangesWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return next_ || stopping_; });
        if (!next_) return;
        Handed handed = std::move(*next_);
        next_.reset();
        std::vector<std::function<void()>> thens = std::exchange(then_, {});
        writing_ = true;
        lock.unlock();
        file_.keep(handed.changes, handed.lastResort);
        lock.lock();
        writing_ = false;
        const int count = ++written_;
        idle_.notify_all();
        // Dropped with this object when it goes first, and passed over when
        // a write made later is shown already; what waited for it runs
        // either way.
        QMetaObject::invokeMethod(
            this,
            [this, written = file_, handed = std::move(handed), count, thens = std::move(thens)] {
                if (count > shownWritten_) {
                    const QString pathBefore = shown_.path(), whyBefore = shown_.why();
                    {
                        std::lock_guard shownLock(mutex_);
                        shownWritten_ = count;
                        shown_ = written;
                        shownHanded_ = handed;
                    }
                    if (onWritten) onWritten(pathBefore, whyBefore);
                }
                for (const std::function<void()>& then : thens) then();
            },
            Qt::QueuedConnection);
    }
}
