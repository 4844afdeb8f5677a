#include "clipboard/capture_thread.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/timers.h"

namespace clipboard {

CaptureThread::CaptureThread(CaptureStore& store, CaptureSpool spool, QObject* receiver,
                             std::function<void(const CapturedNote&, Shown)> onSaved)
    : spool_(std::move(spool)), worker_(new QObject) {
    worker_->moveToThread(&thread_);
    thread_.setObjectName("capture saves");
    thread_.start();
    QMetaObject::invokeMethod(
        worker_,
        [this, &store, spool = spool_, receiver, onSaved = std::move(onSaved)] {
            // The timers belong to the thread that makes them: this one.
            queue_ = std::make_unique<CaptureQueue>(
                store, spool, platform::QtTimerService::instance(), platform::SystemClock::instance(),
                [receiver, onSaved](const CapturedNote& note, Shown shown) {
                    // Without its text: a large one is freed here, now.
                    const CapturedNote told{note.id, note.date, {}, note.mayBeStored};
                    QMetaObject::invokeMethod(receiver, [onSaved, told, shown] { onSaved(told, shown); },
                                              Qt::QueuedConnection);
                });
            queue_->onKept([this](const QString& id) { kept(id); });
        },
        Qt::QueuedConnection);
    writer_ = std::make_unique<SpoolWriter>(spool_, [this](const QString& id, const std::optional<QString>& fault) {
        if (!fault) kept(id);
        onQueue([id, fault](CaptureQueue& queue) { queue.spooled(id, fault); });
    });
}

CaptureThread::~CaptureThread() {
    // Its last writes tell the queue, which is still there to hear.
    writer_.reset();
    QMetaObject::invokeMethod(worker_, [this] { queue_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void CaptureThread::onQueue(std::function<void(CaptureQueue&)> work) {
    QMetaObject::invokeMethod(
        worker_, [this, work = std::move(work)] {
            if (queue_) work(*queue_);
        },
        Qt::QueuedConnection);
}

void CaptureThread::add(CapturedNote note) {
    QString why;
    // One that cannot be written now is tried again on the thread, which
    // says why if it still cannot.
    if (spoolTakenUp_ && note.body.size() <= kSpoolOnHandOver && spool_.keep(note, &why)) {
        onQueue([note = std::move(note)](CaptureQueue& queue) mutable { queue.addSpooled(std::move(note)); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        notKept_.insert_or_assign(note.id, note);
    }
    if (spoolTakenUp_ && note.body.size() > kSpoolOnHandOver) {
        // Queued first, so that the writer's word finds it there; the save
        // waits for the write, not the write for the saves before it.
        onQueue([note](CaptureQueue& queue) mutable { queue.addSpooling(std::move(note)); });
        writer_->write(std::move(note));
        return;
    }
    onQueue([note = std::move(note)](CaptureQueue& queue) mutable { queue.add(std::move(note)); });
}

void CaptureThread::resumeSpooled() {
    onQueue([this](CaptureQueue& queue) {
        queue.resumeSpooled();
        spoolTakenUp_ = true;
    });
}

void CaptureThread::kept(const QString& id) {
    std::lock_guard lock(mutex_);
    notKept_.erase(id);
}

void CaptureThread::keepOnDisk() {
    // Held while writing: the thread may be spooling the same capture, which
    // writes the same bytes under the same name, or have just saved it, which
    // the next start finds in the store and drops.
    std::lock_guard lock(mutex_);
    for (const auto& [id, note] : notKept_) {
        QString why;
        if (!spool_.keep(note, &why))
            platform::systemLog("[QuillariumClipboard] INFO: A capture could not be kept on disk as the helper "
                                "ended, and is lost: " + why.toStdString());
    }
    notKept_.clear();
}

}  // namespace clipboard
