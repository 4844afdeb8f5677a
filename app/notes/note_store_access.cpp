#include "app/notes/note_store_access.h"

#include "app/notes/busy_wait_for.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/store_status_words.h"
#include "platform/log.h"
#include "store/note_context.h"
#include "store/note_store_container.h"
#include "store/store_fault.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace {

bool isIoFault(const StoreError& error) { return error.fault == StoreFault::Io; }

}  // namespace

NoteStoreAccess::NoteStoreAccess(NoteStoreContainer& store, QObject* parent)
    : NoteStoreAccess(store, platform::QtTimerService::instance(), platform::SystemClock::instance(), parent) {}

NoteStoreAccess::NoteStoreAccess(NoteStoreContainer& store, platform::TimerService& timers,
                                 const platform::Clock& clock, QObject* parent)
    : QObject(parent),
      store_(store),
      timers_(timers),
      clock_(clock),
      pending_(store.path()),
      retry_(kRetryPace, timers, clock, [this] { retry(); }),
      repair_(std::make_unique<StoreRepairRun>(store)),
      watcher_(std::make_unique<StoreFileWatcher>(
          store, timers, [this](NoteStoreContainer::FileEvent event, const QString& notice) {
              tookFileEvent(std::move(event), notice);
          })),
      reads_(std::make_unique<StoreReads>(store, *watcher_, *repair_)),
      end_(std::make_unique<StoreRunEnd>(store, *watcher_, pending_, retry_, kBusyWaitMs)) {
    store_.setBusyWait(kBusyWaitMs);
    pending_.onKeptChanged = [this] { updateStatus(); };
    watcher_->onNotFollowedChanged = [this] { storeAwayChanged(); };
    repair_->onStarted = [this] { retry_.cancel(); };
    repair_->onEnded = [this](const StoreRepairRun::Ended& ended) { repairEnded(ended); };
    reads_->savesWait = [this] { return hasPendingSaves(); };
    reads_->recover = [this](const StoreError& error) { return recoverFrom(error); };
    reads_->foundDamage = [this](const StoreError& error) { foundDamage(error); };
    end_->tryPending = [this] { tryPending(); };
    end_->statusChanged = [this] { updateStatus(); };
    // Whatever ends the event loop, nothing typed is left unsaved.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { end_->quitting(); });
    checkAtStart();
}

// A repair under way ends first, where it only reads or copies: its
// connections are its own.
NoteStoreAccess::~NoteStoreAccess() {
    repair_->stop();
    // The window is going: nothing is told to it any more.
    onStatusChanged = onSaved = onStoreFileChanged = nullptr;
    // However the run ends, what stands at the path is looked at once more,
    // and its notes are not left only in a removed file.
    end_->endNow();
}

void NoteStoreAccess::storeAwayChanged() {
    // Followed again with nothing else waiting: a Close that waited for it
    // goes ahead.
    if (!storeAway() && pending_.empty() && onSaved) onSaved();
    updateStatus();
}

void NoteStoreAccess::checkAtStart() {
    const std::string problem = storeWriteProblem(store_.path());
    if (problem.empty() && !store_.isReadOnly()) return;
    problem_ = QString::fromStdString(problem.empty() ? "The note store is read-only: " + store_.path() : problem);
    platform::logWarning("The note store cannot be written: " + problem_.toStdString());
    updateStatus();
    retry_.tryIn(kRetryPace.slow);
}

void NoteStoreAccess::tell(const QString& notice) {
    notice_ = notice;
    keepNoticeFor(kNoticeFor);
    updateStatus();
}

void NoteStoreAccess::keepNoticeFor(double seconds) {
    endNotice_ = timers_.after(seconds, [this] {
        notice_.clear();
        updateStatus();
    });
}

void NoteStoreAccess::tookFileEvent(NoteStoreContainer::FileEvent event, const QString& notice) {
    using Event = NoteStoreContainer::FileEvent;
    notice_ = notice;
    keepNoticeFor(kNoticeFor);
    for (auto& context : event.unsaved) pending_.add(context);
    updateStatus();
    // A file made again or opened again holds the notes shown, row for row.
    // A merged one is listed anew first (a call queued before the saves'):
    // the order the keeper walked serves only until the next commit.
    if (event.kind == Event::Merged && onStoreFileChanged) onStoreFileChanged();
    QTimer::singleShot(0, this, [this] {
        if (!pending_.empty()) retry_.tryIn(0);
    });
}

bool NoteStoreAccess::recoverFrom(const StoreError& error) {
    // A fault that outlasts a new connection is waited out like any other.
    const double now = clock_.monotonicSeconds();
    if (!isIoFault(error) || (recoveredAt_ && now - *recoveredAt_ < kRetryPace.slow)) return false;
    recoveredAt_ = now;
    platform::logWarning("The note store could not be read or written (" + error.description +
                         "); it is opened again.");
    StoreError failure;
    if (!store_.recover(&failure)) {
        platform::logWarning("The note store could not be opened again: " + failure.description);
        return false;
    }
    // Opened again on the keeper's thread: saves wait for it as for any
    // step, and the watcher takes it up once it ended.
    watcher_->check();
    return true;
}

void NoteStoreAccess::repairEnded(const StoreRepairRun::Ended& ended) {
    if (!ended.notice.isEmpty()) tell(ended.notice);
    if (hasPendingSaves()) retry_.tryIn(ended.busy ? kRetryPace.busy : 0);
    if (onRepaired) onRepaired();
}

QString NoteStoreAccess::causeWorthLeaving() const {
    if (!hasPendingSaves()) return {};
    if (storeAway()) return watcher_->notFollowedInWords();
    if (!problem_.isEmpty()) return problem_;
    if (retry_.busy() && busySince_ && clock_.monotonicSeconds() - *busySince_ >= kLeaveBusyAfter)
        return QString::fromStdString(storeBusyMessage(store_.path()));
    return {};
}

void NoteStoreAccess::foundDamage(const StoreError& error) {
    if (repair_->foundDamage(error)) updateStatus();
}

void NoteStoreAccess::save(const std::shared_ptr<NoteContext>& context, const NotePtr& edited) {
    // Already waiting for the store: this change joins the wait rather than
    // waiting on its own.
    trySave(context, edited, !hasPendingSaves() && problem_.isEmpty());
}

void NoteStoreAccess::saveWithoutWaiting(const std::shared_ptr<NoteContext>& context) {
    trySave(context, nullptr, false);
}

void NoteStoreAccess::trySave(const std::shared_ptr<NoteContext>& context, const NotePtr& edited, bool waitForLock) {
    // Never into a file that is no longer the store.
    watcher_->check();
    if (storeAway()) {
        context->holdBack(edited);
        failed(context, *watcher_->notFollowed());
        keepUnsavedSoon();
        return;
    }
    StoreError error;
    std::optional<BusyWaitFor> noWait;
    if (!waitForLock) noWait.emplace(store_, 0);
    const bool saved = edited ? context->save(edited, &error) : context->save(&error);
    noWait.reset();
    if (saved) {
        savedAtPath({context});
        return;
    }
    failed(context, error);
    // Kept at every change the store could not take, so that a kill loses
    // none of them.
    keepUnsavedSoon();
}

bool NoteStoreAccess::savedAtPath(const std::vector<std::shared_ptr<NoteContext>>& saved) {
    // Saved only once it is in the file at the store's path. A file removed
    // during the commit is written again on the keeper's thread, the commit
    // in it; until then what the commit wrote is unsaved, and kept in the
    // unsaved-changes file, so that no end of the run loses it.
    watcher_->check();
    if (!storeAway()) return true;
    for (const auto& context : saved) {
        context->rewriteLastSave();
        failed(context, *watcher_->notFollowed());
    }
    keepUnsavedSoon();
    return false;
}

void NoteStoreAccess::failed(const std::shared_ptr<NoteContext>& context, const StoreError& error) {
    pending_.add(context);
    const bool away = storeAway();
    // Written again on the new connection once it is open, or in the
    // mended file.
    if (!away && (recoverFrom(error) || repair_->startFor(error))) return;
    const bool wasBusy = retry_.busy();
    retry_.failed(error);
    if (away) {
        // Told by the watcher, with where the notes are, while it lasts.
    } else if (error.busy()) {
        if (!busySince_) busySince_ = clock_.monotonicSeconds();
        if (!wasBusy) platform::logInfo("The note store is busy; the changes are saved once the other writer is done.");
        if (!wasBusy && !tellBusy_)
            tellBusy_ = timers_.after(kTellBusyAfter, [this] {
                tellBusy_.reset();
                updateStatus();
            });
    } else {
        if (isDamage(error)) foundDamage(error);
        const QString problem =
            isDamage(error) ? damaged() : QString::fromStdString(describeStoreFault(error, store_.path()));
        if (problem != problem_ && !isDamage(error))
            platform::logWarning("The changes could not be saved: " + problem.toStdString() + " (" + error.description +
                                 "); they are kept and saved once the store can be written.");
        problem_ = problem;
    }
    updateStatus();
}

void NoteStoreAccess::keepUnsavedSoon() {
    // Never written here, also for a cause told at once (a full disk,
    // damage): a flush to that disk can take a second. Until the file holds
    // them the window says the changes are only in memory; the write's end
    // tells it again, and names the file then.
    pending_.keepSoon();
}

void NoteStoreAccess::retry() {
    // A try from the event loop never waits for another process's lock:
    // the retry timer's pace is the wait, and the window answers meanwhile.
    BusyWaitFor noWait(store_, 0);
    tryPending();
}

void NoteStoreAccess::tryPending() {
    if (store_.isReadOnly()) {
        // Opened read-only because the file could not be written: a new
        // connection once it can.
        matchLogFileModes(store_.path());
        StoreError error;
        if (!storeWriteProblem(store_.path()).empty() || !store_.reopen(&error)) {
            retry_.tryIn(kRetryPace.slow);
            return;
        }
        platform::logInfo("The note store can be written again.");
    }
    // Followed first: saves go only into the file at the path.
    watcher_->check();
    if (storeAway()) {
        if (!pending_.empty()) failed(pending_.contexts().front(), *watcher_->notFollowed());
        updateStatus();
        return;
    }
    std::vector<std::shared_ptr<NoteContext>> still, saved;
    StoreError error;
    for (const auto& context : pending_.contexts()) {
        if (!context->hasUnsaved()) continue;
        // Once another process turned one save away the others would wait
        // their turn in vain: a try costs one wait however much is pending.
        if (error.busy()) {
            still.push_back(context);
            continue;
        }
        StoreError failure;
        if (!context->saveUnsaved(&failure)) {
            still.push_back(context);
            error = failure;
        } else {
            saved.push_back(context);
        }
    }
    pending_.keepOnly(std::move(still));
    if (!pending_.empty()) {
        failed(pending_.contexts().front(), error);
        return;
    }
    if (!saved.empty() && !savedAtPath(saved)) return;
    retry_.succeeded();
    repair_->saveWentThrough();
    tellBusy_.reset();
    busySince_.reset();
    pending_.keepSoon();
    pending_.releaseTakenUp();
    const std::string problem = storeWriteProblem(store_.path());
    if (problem.empty()) {
        if (!problem_.isEmpty()) platform::logInfo("The note store can be written again; every change is saved.");
        problem_.clear();
    } else {
        // Nothing waits, but the next change would: keep watching.
        problem_ = QString::fromStdString(problem);
        retry_.tryIn(kRetryPace.slow);
    }
    updateStatus();
    if (onSaved) onSaved();
}

void NoteStoreAccess::updateStatus() {
    const bool away = storeAway();
    setStatus(storeStatusWords({store_.path(), away ? std::optional(watcher_->notFollowedInWords()) : std::nullopt,
                                away ? store_.keptCopy() : std::nullopt, !pending_.empty(), pending_.kept(), problem_,
                                retry_.busy() && !tellBusy_, damaged(), notice_}));
}

void NoteStoreAccess::setStatus(const QString& status) {
    if (status == status_) return;
    status_ = status;
    if (onStatusChanged) onStatusChanged();
}

void NoteStoreAccess::abandonPendingSaves() {
    end_->closeAnyway("Closed before the last changes were saved, at the user's word: " +
                      causeWorthLeaving().toStdString());
}

void NoteStoreAccess::takeUpKept(const std::shared_ptr<NoteContext>& context) {
    if (!pending_.takeUpEarlier(*context, [&] { return fetch(*context, QString()); })) return;
    save(context);
    pending_.releaseTakenUp();
}
