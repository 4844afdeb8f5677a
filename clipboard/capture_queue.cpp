#include "clipboard/capture_queue.h"

#include "platform/heap.h"
#include "platform/log.h"

#include <algorithm>

namespace clipboard {

CaptureQueue::CaptureQueue(CaptureStore& store, CaptureSpool spool, platform::TimerService& timers,
                           const platform::Clock& clock, std::function<void(const CapturedNote&)> onSaved)
    : store_(store), spool_(std::move(spool)), timers_(timers), clock_(clock), onSaved_(std::move(onSaved)) {}

void CaptureQueue::add(CapturedNote note) {
    // Before this note is on disk, or it would come back from there too.
    if (spoolHasLeftovers_) takeUpSpool();
    QString why;
    const bool spooled = spool_.keep(note, &why);
    if (!spooled) {
        platform::systemLog("[QuillariumClipboard] The capture could not be kept on disk until saved: " +
                            why.toStdString());
    }
    pending_.push_back({std::move(note), spooled});
    // A retry on its way saves this one after those before it.
    if (!retry_) saveInOrder();
}

void CaptureQueue::resumeSpooled() {
    takeUpSpool();
    if (!pending_.empty() && !retry_) retry_ = timers_.after(0, [this] { saveInOrder(); });
}

void CaptureQueue::takeUpSpool() {
    spoolHasLeftovers_ = false;
    for (CapturedNote& note : spool_.pending()) {
        const auto queued = [&](const Pending& p) { return p.note.id == note.id; };
        if (std::any_of(pending_.begin(), pending_.end(), queued)) continue;
        note.mayBeStored = true;
        pending_.push_back({std::move(note), true});
    }
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.note.date < b.note.date; });
}

void CaptureQueue::saveInOrder() {
    retry_.reset();
    while (!pending_.empty()) {
        StoreError error;
        if (!store_.insertAndSave(pending_.front().note, &error)) {
            const double now = clock_.monotonicSeconds();
            if (error.busy && !busySince_) {
                busySince_ = now;
                platform::systemLog("[QuillariumClipboard] The note store is busy; the capture is saved once it is free.");
            }
            if (error.busy && now - *busySince_ < kBusyPatience) {
                retry_ = timers_.after(kRetryInterval, [this] { saveInOrder(); });
            } else {
                giveUp(error);
            }
            return;
        }
        busySince_.reset();
        const CapturedNote saved = std::move(pending_.front().note);
        pending_.pop_front();
        spool_.remove(saved.id);
        onSaved_(saved);
        // Nothing of a large note stays in the helper: its freed buffers too.
        if (saved.body.size() > kLargeBody) platform::releaseFreedMemory();
    }
}

void CaptureQueue::giveUp(const StoreError& error) {
    platform::systemLog("Error: Unresolved error " + error.description + ", " + error.userInfo);
    busySince_.reset();
    // What is on disk waits there, holding no memory; the rest stays here.
    std::erase_if(pending_, [](const Pending& p) { return p.spooled; });
    spoolHasLeftovers_ = true;
}

}  // namespace clipboard
