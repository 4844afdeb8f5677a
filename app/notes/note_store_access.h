#pragma once
#include "app/notes/pending_saves.h"
#include "app/notes/store_reads.h"
#include "app/notes/store_repair_run.h"
#include "app/notes/store_run_end.h"
#include "app/notes/unsaved_changes_file.h"
#include "platform/clock.h"
#include "platform/timers.h"
#include "store/note.h"
#include "store/note_store_container.h"
#include "store/store_error.h"
#include "store/store_retry.h"

#include <QObject>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class NoteContext;
class StoreFileWatcher;

// The notes window's one way to the store, with the rule for a store that
// cannot be written in one place. No call holds up the GUI thread for more
// than a moment: a statement waits at most kBusyWaitMs for another
// process's lock, and work that can be done later (catching up after edits,
// reading ahead) does not wait at all. A save that fails keeps its changes
// in the context, which the window keeps using, and is tried again from the
// event loop until it is written: soon while the store is busy, every second
// for another cause (read-only, full disk), which is told in words. Those
// tries, saves made while others wait and an import's saves do not wait
// for the lock at all: the pace of the tries is the wait. Its times run on the timers and clock
// it is given. It owns the saves and what the window is told, and ties them
// to the reads (store_reads.h) and the end of the run (store_run_end.h).
class NoteStoreAccess final : public QObject {
    Q_OBJECT
public:
    static constexpr int kBusyWaitMs = 50;
    // Saves are tried again every tenth of a second while another process
    // writes, every second for a cause a person has to remove.
    static constexpr StoreRetry::Pace kRetryPace = {0.1, std::numeric_limits<double>::infinity(), 1.0};
    // A busy store that lasts this long is told in the window.
    static constexpr double kTellBusyAfter = 1.0;
    // Another program's lock that lasts this long may be left to the
    // unsaved-changes file at Close.
    static constexpr double kLeaveBusyAfter = 3.0;
    // How long what became of the store's file stays in the window.
    static constexpr double kNoticeFor = 30.0;

    explicit NoteStoreAccess(NoteStoreContainer& store, QObject* parent = nullptr);
    NoteStoreAccess(NoteStoreContainer& store, platform::TimerService& timers, const platform::Clock& clock,
                    QObject* parent = nullptr);
    ~NoteStoreAccess() override;

    NoteStoreContainer& store() const { return store_; }

    // The notes of a search (empty: all); nothing while another process
    // holds the whole file or the store is mended: try again later (a
    // repair calls onRepaired when it ends). Damage found here has the data
    // made from the notes checked and made again on a thread of its own;
    // damage that cannot be mended is told (damaged()), never ends the
    // program. Another failure that cannot pass ends the program.
    std::optional<std::vector<NotePtr>> fetch(NoteContext& context, const QString& searchText) {
        return reads_->fetch(context, searchText);
    }
    // Called once a repair of damaged data made from the notes ended: the
    // list is read again.
    std::function<void()> onRepaired;
    // The store was found damaged in a way that could not be mended: it is
    // told, in words with what to do; empty when not.
    const QString& damaged() const { return repair_->damage(); }

    // Saves the context's changes (only `edited`'s when given); a failure
    // keeps them and tries again until they are written.
    void save(const std::shared_ptr<NoteContext>& context, const NotePtr& edited = nullptr);
    // The same for work nobody waits on (an import's batch): it never waits
    // for another process's lock; what the store does not take at once
    // waits with the rest.
    void saveWithoutWaiting(const std::shared_ptr<NoteContext>& context);
    // Also while the open file is not the store at the path and could not
    // be followed: nothing shown is saved where the user will look for it.
    bool hasPendingSaves() const { return end_->savesWait(); }
    // The open file is not the store at its path (removed, replaced by what
    // cannot be followed yet), and its notes were not yet kept elsewhere
    // for the next start.
    bool storeAway() const { return end_->storeAway(); }
    // Saves wait because another process holds the store.
    bool waitsForAnotherProgram() const { return !pending_.empty() && retry_.busy(); }

    // Catching up after edits and reading ahead for the next search, done
    // only when the store is free at once. The log's part runs on the
    // store's own thread; `then` runs here, from the event loop, once it is
    // over (not when saves wait).
    void catchUpWhenIdle(std::function<void()> then = {}) { reads_->catchUpWhenIdle(std::move(then)); }
    // The order alone, a slice (NoteContext::prepareOrderPart): whether
    // nothing is left to do, also when the store cannot be read now.
    bool prepareOrderPart(NoteContext& context, size_t rows) { return reads_->prepareOrderPart(context, rows); }
    // Reading ahead a part at a time (NoteContext::prepareFetchPart): whether nothing is
    // left to do, also when the store cannot be read now.
    bool prepareFetchPart(NoteContext& context, size_t rows) { return reads_->prepareFetchPart(context, rows); }

    // One part of a fetch (NoteContext::fetchPart): whether every note of
    // the search (empty: all) is listed; nothing when the store cannot be
    // read now or is mended, which the whole fetch then tells and tries
    // again.
    std::optional<bool> fetchPart(NoteContext& context, size_t rows, const QString& searchText) {
        return reads_->fetchPart(context, rows, searchText);
    }

    // What the window tells the user about the store; empty while saves go
    // through.
    const QString& status() const { return status_; }
    std::function<void()> onStatusChanged;
    // Called once every pending save is written.
    std::function<void()> onSaved;
    // Called when another store took the place of the store's file: the
    // notes shown are to be read anew.
    std::function<void()> onStoreFileChanged;
    // Follows the store's files; told which note the window edits.
    StoreFileWatcher& fileWatcher() const { return *watcher_; }
    // Tells what became of the store's file in the window for a while.
    void tell(const QString& notice);
    // The cause of the last failed save in words; empty when none.
    const QString& problem() const { return problem_; }
    // Why pending saves wait, when closing may leave them for later: the
    // cause a person has to remove, or another program's lock held for
    // kLeaveBusyAfter; empty otherwise.
    QString causeWorthLeaving() const;

    // Runs the event loop until every pending save is written, or, once
    // they were given up at the user's word, until no step of the keeper is
    // under way.
    void waitForPendingSaves() { end_->waitForPendingSaves(); }
    // Stops waiting for the pending saves, at the user's word (logged); what
    // they hold stays in the unsaved-changes file, where the window ending
    // would keep it.
    void abandonPendingSaves();
    // The program is asked to end: the pending saves are tried once more,
    // and what is still unsaved stays in the unsaved-changes file.
    void endNow() { end_->endNow(); }

    // Saves into the context what earlier runs left unsaved, and lets go of
    // their files once it is saved or kept again in this run's file.
    void takeUpKept(const std::shared_ptr<NoteContext>& context);
    // Writes what still waits to the unsaved-changes file where closing now
    // would leave it: where neither usual place takes it, in the temporary
    // or runtime folder, as the end of the program does.
    void keepUnsaved() { pending_.keepNow(true); }
    // The same on the writer's thread: `then` runs here once keptChanges()
    // shows it.
    void keepUnsavedThen(std::function<void()> then) { pending_.keepSoon(true, std::move(then)); }
    // Whether keptChanges() is what keepUnsaved() would make of what waits
    // now, with no write to wait for: nothing to write before an alert
    // names it.
    bool keptAsClosingLeavesIt() const { return pending_.keptShows(true); }
    const UnsavedChangesFile& keptChanges() const { return pending_.kept(); }
    // Whether keptChanges() is what writing what waits now gave, with no
    // write after it waiting: held there, or no place took them.
    bool keptShowsWhatWaits() const { return pending_.keptShows(false); }

private:
    // What became of the store's file, told for a while; the changes it
    // does not hold are saved again.
    void tookFileEvent(NoteStoreContainer::FileEvent event, const QString& notice);
    // After an I/O fault: true when the connection is being opened again
    // (a keeper's step, taken up by the watcher as a LogRemoved event).
    bool recoverFrom(const StoreError& error);
    // A repair of damaged data made from the notes ended: what it mended is
    // told, the saves tried again and onRepaired called.
    void repairEnded(const StoreRepairRun::Ended& ended);
    // With `waitForLock`, a statement waits up to the connection's busy
    // wait for another process's lock; without, it fails at once.
    void trySave(const std::shared_ptr<NoteContext>& context, const NotePtr& edited, bool waitForLock);
    // Damage that could not be mended: told in the window and the log.
    void foundDamage(const StoreError& error);
    // After a commit: whether it went into the file at the store's path.
    bool savedAtPath(const std::vector<std::shared_ptr<NoteContext>>& saved);
    void failed(const std::shared_ptr<NoteContext>& context, const StoreError& error);
    // The retry timer's try: it never waits for another process's lock.
    void retry();
    // Tries every pending save, in order, at the connection's busy wait.
    void tryPending();
    void checkAtStart();
    void setStatus(const QString& status);
    void keepNoticeFor(double seconds);
    void updateStatus();
    // After a failed save: the file is written on the writer's thread.
    void keepUnsavedSoon();
    // The open file's state changed (not followed, or followed again).
    void storeAwayChanged();

    NoteStoreContainer& store_;
    platform::TimerService& timers_;
    const platform::Clock& clock_;
    PendingSaves pending_;
    StoreRetry retry_;
    // Runs while a busy store is not told yet.
    std::unique_ptr<platform::TimerHandle> tellBusy_;
    std::unique_ptr<platform::TimerHandle> endNotice_;
    QString notice_;  // what became of the file, told for a while
    std::optional<double> recoveredAt_;
    QString problem_;
    QString status_;
    std::unique_ptr<StoreRepairRun> repair_;
    std::unique_ptr<StoreFileWatcher> watcher_;
    std::unique_ptr<StoreReads> reads_;
    std::optional<double> busySince_;
    std::unique_ptr<StoreRunEnd> end_;
};
