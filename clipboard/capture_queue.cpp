#include "clipboard/capture_queue.h"

#include "platform/heap.h"
#include "platform/log.h"

#include <QDateTime>
#include <algorithm>

namespace clipboard {
namespace {

void log(const std::string& line) { platform::systemLog("[QuillariumClipboard] INFO: " + line); }

}  // namespace

CaptureQueue::CaptureQueue(CaptureStore& store, CaptureSpool spool, platform::TimerService& timers,
                           const platform::Clock& clock, std::function<void(const CapturedNote&, Shown)> onSaved)
    : store_(store),
      spool_(std::move(spool)),
      timers_(timers),
      onSaved_(std::move(onSaved)),
      retry_({kRetryInterval, kBusyPatience, kSlowRetryInterval}, timers, clock, [this] { saveInOrder(); }),
      lookAtStore_(timers.every(SharedNoteStore::kLookEvery, [this] { lookAtStore(); })) {}

void CaptureQueue::lookAtStore() {
    store_.letGoOfRemovedFile();
    carryLeftBehind();
    if (!pending_.empty() && !retry_.scheduled()) saveInOrder();
}

void CaptureQueue::carryLeftBehind() {
    std::vector<CapturedNote> leftBehind = store_.takeLeftBehind();
    if (leftBehind.empty()) return;
    log(leftBehind.size() == 1
            ? std::string("1 capture saved in a note store file that is no longer at its path is saved again in the "
                          "one there.")
            : std::to_string(leftBehind.size()) +
                  " captures saved in a note store file that is no longer at its path are saved again in the one "
                  "there.");
    // On disk first: a kill now must not lose them.
    for (CapturedNote& note : leftBehind) {
        if (queued(note.id)) continue;
        note.mayBeStored = true;
        pending_.push_back({std::move(note), false, true});
        spool(pending_.back());
    }
    sortInOrder();
}

bool CaptureQueue::queued(const QString& id) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.note.id == id; });
}

void CaptureQueue::sortInOrder() {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return takenBefore(a.note, b.note); });
}

void CaptureQueue::add(CapturedNote note) {
    pending_.push_back({std::move(note), false});
    spool(pending_.back());
    // A retry on its way saves this one after those before it.
    if (!retry_.scheduled()) saveInOrder();
}

void CaptureQueue::addSpooled(CapturedNote note) {
    pending_.push_back({std::move(note), true});
    spoolWorks();
    if (!retry_.scheduled()) saveInOrder();
}

void CaptureQueue::addSpooling(CapturedNote note) {
    pending_.push_back({std::move(note), false, false, true});
    if (!retry_.scheduled()) saveInOrder();
}

void CaptureQueue::spooled(const QString& id, const std::optional<QString>& fault) {
    const auto it =
        std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.note.id == id; });
    if (it == pending_.end()) return;
    it->spooling = false;
    it->spooled = !fault;
    if (fault)
        spoolFault_ = *fault;
    else
        spoolWorks();
    if (!retry_.scheduled()) saveInOrder();
}

void CaptureQueue::spoolWorks() {
    spoolFault_.reset();
    toldSpoolFault_.reset();
}

void CaptureQueue::spool(Pending& pending) {
    QString why;
    pending.spooled = spool_.keep(pending.note, &why);
    if (pending.spooled) {
        if (onKept_) onKept_(pending.note.id);
        spoolWorks();
    } else {
        spoolFault_ = why;
    }
}

void CaptureQueue::keepOnDisk() {
    for (Pending& pending : pending_)
        if (!pending.spooled && !pending.spooling) spool(pending);
}

void CaptureQueue::resumeSpooled() {
    spool_.takeUpLeftovers();
    for (CapturedNote& note : spool_.pending()) {
        if (queued(note.id)) continue;
        note.mayBeStored = true;
        pending_.push_back({std::move(note), true, true});
    }
    sortInOrder();
    if (!pending_.empty() && !retry_.scheduled()) retry_.tryIn(0);
}

void CaptureQueue::saveInOrder() {
    retry_.cancel();
    // One still being spooled waits for its write, and those after it too:
    // its file is removed only after its save.
    while (!pending_.empty() && !pending_.front().spooling) {
        StoreError error;
        const SaveOutcome outcome = store_.insertAndSave(pending_.front().note, &error);
        // Tried again as one the store may hold: the file it went into may
        // come back to the path.
        if (outcome == SaveOutcome::Unconfirmed) pending_.front().note.mayBeStored = true;
        if (outcome == SaveOutcome::Failed || outcome == SaveOutcome::Unconfirmed) {
            carryLeftBehind();
            waitForStore(error);
            return;
        }
        if (storeFault_) log("The note store is usable again; the waiting captures are being saved.");
        retry_.succeeded();
        storeFault_.reset();
        Pending saved = std::move(pending_.front());
        pending_.pop_front();
        if (onKept_) onKept_(saved.note.id);
        carryLeftBehind();
        if (saved.spooled) spool_.remove(saved.note.id);
        // One already stored was saved by an earlier run: it is nothing new.
        if (outcome == SaveOutcome::Saved && saved.toldBefore)
            log("A capture taken at " +
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(saved.note.date)).toString(Qt::ISODate).toStdString() +
                " and kept since is saved in the note store now.");
        if (outcome == SaveOutcome::Saved) onSaved_(saved.note, saved.toldBefore ? Shown::Silently : Shown::Toast);
        // Nothing of a large note stays in the helper: its freed buffers too.
        const bool large = saved.note.body.size() > kLargeBody;
        saved = {};
        if (large) {
            store_.releaseMemory();
            platform::releaseFreedMemory();
            // The copies of the text that the events which brought it still
            // hold are freed only once those events are done.
            releaseLater_ = timers_.after(kReleaseDelay, [] { platform::releaseFreedMemory(); });
        }
    }
}

void CaptureQueue::waitForStore(const StoreError& error) {
    const std::string fault = error.busy() ? std::string("busy") : error.description + ", " + error.userInfo;
    if (storeFault_ != fault) {
        storeFault_ = fault;
        log(error.busy() ? "The note store is busy; captures are saved once it is free."
                       : "The note store cannot be written (" + fault +
                             "); captures are kept and saved once it can be.");
    }
    // Whatever the disk had no room for may fit by now.
    for (Pending& pending : pending_)
        if (!pending.spooled && !pending.spooling) spool(pending);
    // Said only of captures the store did not take at once.
    const bool inMemory = std::any_of(pending_.begin(), pending_.end(),
                                      [](const Pending& p) { return !p.spooled && !p.spooling; });
    if (inMemory && spoolFault_ && toldSpoolFault_ != spoolFault_) {
        toldSpoolFault_ = spoolFault_;
        log("Captures are kept in memory until they can be written to disk: " + spoolFault_->toStdString());
    }
    retry_.failed(error);
}

}  // namespace clipboard
