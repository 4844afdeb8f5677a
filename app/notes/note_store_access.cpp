#include "app/notes/note_store_access.h"

#include "app/notes/busy_wait_for.h"
#include "app/notes/store_file_watcher.h"
#include "app/notes/store_run_end.h"
#include "app/notes/store_status_words.h"
#include "platform/fatal.h"
#include "platform/log.h"
#include "store/note_context.h"
#include "store/note_store_container.h"
#include "store/store_fault.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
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
      end_(std::make_unique<StoreRunEnd>(store, *watcher_)) {
    store_.setBusyWait(kBusyWaitMs);
    pending_.onKeptChanged = [this] { updateStatus(); };
    watcher_->onNotFollowedChanged = [this] { storeAwayChanged(); };
    repair_->onStarted = [this] { retry_.cancel(); };
    repair_->onEnded = [this](const StoreRepairRun::Ended& ended) { repairEnded(ended); };
    // Whatever ends the event loop, nothing typed is left unsaved.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (!hasPendingSaves()) return;
            // A quit signal already ended the run: a save made after that
            // (a key still queued) is tried once and kept, never waited for
            // on a store that may not take it for good.
            if (ended_) endNow();
            else waitForPendingSaves();
            // Closed at the user's word while the store is away: ended as
            // the Close alert said, never windowless until the disk frees up.
            if (hasPendingSaves()) endNow();
        });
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
    endNow();
}

bool NoteStoreAccess::storeAway() const { return watcher_->notFollowed().has_value() && !end_->storeKept(); }

void NoteStoreAccess::storeAwayChanged() {
    // Followed again with nothing else waiting: a Close that waited for it
    // goes ahead.
    if (!storeAway() && pending_.empty() && onSaved) onSaved();
    updateStatus();
}

void NoteStoreAccess::keepStoreForNextStart() {
    end_->lookOnceMore();
    if (!storeAway()) return;
    end_->keepStore();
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

std::optional<std::vector<NotePtr>> NoteStoreAccess::fetch(NoteContext& context, const QString& searchText) {
    watcher_->check();
    // The list stays as it is while the store is mended; it is read again
    // once that ends (onRepaired).
    if (repair_->runs()) return std::nullopt;
    StoreError error;
    std::optional<std::vector<NotePtr>> notes = context.fetch(searchText, &error);
    if (notes) return notes;
    // Read again, as any list that could not be, once it is open.
    if (recoverFrom(error)) return std::nullopt;
    if (isDamage(error)) {
        if (repair_->startFor(error)) {
            platform::logWarning("The note store could not be read (" + error.description +
                                 "); it is checked and mended on a thread of its own, and read again after.");
            return std::nullopt;
        }
        foundDamage(error);
        return std::nullopt;
    }
    if (isIoFault(error)) {
        platform::logWarning("The note store could not be read now; trying again: " + error.description);
        return std::nullopt;
    }
    if (!error.canPass())
        platform::fatalError("Failed to fetch notes: " + error.description + " " + error.userInfo);
    platform::logWarning("The note store could not be read now; trying again: " + error.description);
    return std::nullopt;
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

void NoteStoreAccess::catchUpWhenIdle(std::function<void()> then) {
    if (hasPendingSaves()) return;
    BusyWaitFor noWait(store_, 0);
    // Answered on the store's thread: handed to this one's event loop, and
    // dropped there once this is gone.
    store_.catchUpSoon([self = QPointer<NoteStoreAccess>(this), then = std::move(then)] {
        if (!then || !QCoreApplication::instance()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, then] {
                if (self) then();
            },
            Qt::QueuedConnection);
    });
}

std::optional<bool> NoteStoreAccess::fetchPart(NoteContext& context, size_t rows, const QString& searchText) {
    watcher_->check();
    if (repair_->runs()) return std::nullopt;
    StoreError error;
    return context.fetchPart(rows, searchText, &error);
}

bool NoteStoreAccess::prepareOrderPart(NoteContext& context, size_t rows) {
    if (hasPendingSaves()) return true;
    BusyWaitFor noWait(store_, 0);
    StoreError ignored;  // the fetch itself reads again
    return context.prepareOrderPart(rows, &ignored).value_or(true);
}

bool NoteStoreAccess::prepareFetchPart(NoteContext& context, size_t rows) {
    if (hasPendingSaves()) return true;
    BusyWaitFor noWait(store_, 0);
    StoreError ignored;  // the fetch itself reads again
    return context.prepareFetchPart(rows, &ignored).value_or(true);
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

void NoteStoreAccess::waitForPendingSaves() {
    if (!hasPendingSaves()) return;
    platform::logInfo("Waiting for the last changes to be saved.");
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
        // Left at the user's word: only a step of the keeper under way is
        // waited for (the alert said the program ends once it is done).
        if (!hasPendingSaves() || (closedAnyway_ && !store_.followStepUnderWay())) loop.quit();
    });
    check.start(50);
    loop.exec();
}

void NoteStoreAccess::abandonPendingSaves() {
    closedAnyway_ = true;
    stopWaiting("Closed before the last changes were saved, at the user's word: " + causeWorthLeaving().toStdString(),
                true);
}

void NoteStoreAccess::endNow() {
    ended_ = true;
    // The file at the path may have changed within the last second: what a
    // backup put back replaced is kept, and what waits written into it.
    end_->lookOnceMore();
    if (!hasPendingSaves()) return;
    BusyWaitFor wait(store_, kBusyWaitMs);
    tryPending();
    // Saved after all: the file goes now, not once the writer's thread
    // gets to it.
    if (!hasPendingSaves()) pending_.keepNow(false);
    // Nothing else can keep them now: a folder that lasts at least until
    // the computer restarts.
    stopWaiting(pending_.empty() ? "Ending while the notes shown are not in the note store at its path"
                                 : "Ending with changes the note store has not taken",
                true);
    keepStoreForNextStart();
}

void NoteStoreAccess::stopWaiting(const std::string& why, bool lastResort) {
    if (!hasPendingSaves()) return;
    // None waiting (left at Close, or only the store away): the file as it
    // is holds them.
    if (!pending_.empty()) pending_.keepNow(lastResort);
    const UnsavedChangesFile& kept = pending_.kept();
    // Nothing typed waits: the notes are those of a store not at its path,
    // kept whole at the end (keepStoreForNextStart).
    platform::logWarning(why + (!kept.why().isEmpty() ? "; they could not be kept in a file: " + kept.why().toStdString()
                                : kept.path().isEmpty()
                                    ? "; nothing typed waits beyond them"
                                    : "; they are kept in " + kept.path().toStdString() +
                                          (kept.isTemporary() ? ", a folder emptied when the computer restarts," : "") +
                                          " and saved at the next start."));
    pending_.clear();
    retry_.cancel();
    updateStatus();
}

void NoteStoreAccess::takeUpKept(const std::shared_ptr<NoteContext>& context) {
    if (!pending_.takeUpEarlier(*context, [&] { return fetch(*context, QString()); })) return;
    save(context);
    pending_.releaseTakenUp();
}
