#include "store/note_store_container.h"

#include "store/body_reader.h"
#include "store/busy_wait.h"
#include "store/derived_tables.h"
#include "store/log_checkpointer.h"
#include "store/note_schema.h"
#include "store/search_copies.h"
#include "store/note_text_cache.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"
#include "store/store_file_identity.h"
#include "store/store_upkeep.h"
#include "store/kept_aside_file.h"
#include "store/last_descriptor.h"
#include "store/notes_merge.h"
#include "store/store_at_path.h"
#include "store/store_file_keeper.h"
#include "store/kept_whole_copy.h"
#include "store/recorded_copies_merge.h"
#include "store/removed_log.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::unique_ptr<NoteStoreContainer> NoteStoreContainer::open(const std::string& path, StoreError* error,
                                                             int busyWait, const platform::Clock& clock) {
    store_detail::OpenRule how;
    how.busyWait = busyWait;
    how.makeWhenAbsent = true;
    store_detail::StoreFileIdentity identity;
    std::shared_ptr<store_detail::Connection> connection = store_detail::openStoreAt(path, how, &identity, error);
    if (!connection) return nullptr;
    return std::unique_ptr<NoteStoreContainer>(new NoteStoreContainer(path, std::move(connection), identity, clock));
}

NoteStoreContainer::NoteStoreContainer(std::string path, std::shared_ptr<store_detail::Connection> connection,
                                       const store_detail::StoreFileIdentity& identity, const platform::Clock& clock)
    : path_(std::move(path)),
      connection_(std::move(connection)),
      cache_(std::make_shared<store_detail::NoteTextCache>(
          std::make_shared<store_detail::BodyReader>(connection_))),
      identity_(std::make_unique<store_detail::StoreFileIdentity>(identity)),
      keeper_(std::make_unique<FileKeeper>(clock)) {
    startHelpers();
}

void NoteStoreContainer::startHelpers() {
    // Ended on the keeper's thread: a copy under way there is never waited
    // for on this one.
    if (checkpointer_) {
        checkpointer_->detach();
        keeper_->release(std::move(checkpointer_));
    }
    // They open the file this connection reads, never another at the path.
    const store_detail::FileId file = identity_->holdsFile() ? identity_->storeFile()
                                                              : store_detail::FileId::of(connection_->path());
    checkpointer_ = std::make_shared<store_detail::LogCheckpointer>(connection_, file, store_detail::kWalCheckpointBytes);
    upkeep_ = store_detail::StoreUpkeep::startIfNeeded(*connection_, file);
    helpersStopped_ = false;
    // One left from a step goes on the keeper's thread: it may still be
    // copying when this thread moves on.
    if (stepLog_) keeper_->release(std::move(stepLog_));
}

void NoteStoreContainer::stopHelpers() {
    if (helpersStopped_) return;
    if (checkpointer_) {
        checkpointer_->detach();
        stepLog_ = std::move(checkpointer_);
    }
    upkeep_.reset();
    helpersStopped_ = true;
}

NoteStoreContainer::~NoteStoreContainer() = default;

std::shared_ptr<NoteContext> NoteStoreContainer::newBackgroundContext() const {
    auto context = std::make_shared<NoteContext>(connection_, cache_);
    std::erase_if(contexts_, [](const std::weak_ptr<NoteContext>& held) { return held.expired(); });
    contexts_.push_back(context);
    return context;
}

std::vector<std::shared_ptr<NoteContext>> NoteStoreContainer::liveContexts() const {
    std::vector<std::shared_ptr<NoteContext>> live;
    for (const auto& held : contexts_)
        if (auto context = held.lock()) live.push_back(std::move(context));
    return live;
}

void NoteStoreContainer::setBusyWait(int milliseconds) { store_detail::setBusyWait(*connection_, milliseconds); }

int NoteStoreContainer::busyWait() const { return connection_->busyWait(); }

bool NoteStoreContainer::isReadOnly() const { return sqlite3_db_readonly(connection_->handle(), "main") == 1; }

bool NoteStoreContainer::reopen(StoreError* error) {
    store_detail::StoreFileIdentity identity;
    std::unique_ptr<store_detail::Connection> fresh = openPrepared(&identity, error);
    if (!fresh) return false;
    useConnection(std::move(fresh), identity);
    return true;
}

namespace {

// What still reads a file the store left, let go of in this order (the
// reverse of the members'): the log copier's connection, then the
// descriptor that keeps the file's blocks.
struct LeftFile {
    std::shared_ptr<store_detail::LastDescriptor> held;
    std::shared_ptr<store_detail::LogCheckpointer> log;
};

}  // namespace

void NoteStoreContainer::useConnection(std::unique_ptr<store_detail::Connection> fresh,
                                       const store_detail::StoreFileIdentity& identity,
                                       std::optional<store_detail::NoteOrder> order) {
    // The checkpointer watches one handle: it goes with it and comes back
    // on the new one. Upkeep works on a connection of its own to the path.
    stopHelpers();
    // Closing the old handle must not remove the log at the path by name:
    // it may be the new file's.
    int persist = 1;
    sqlite3_file_control(connection_->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    connection_->swap(*fresh);
    fresh.reset();
    if (spillsLongSaves_) spillLongSaves();
    // Rows and revisions of another file mean other notes.
    if (order) cache_->takeOrder(std::move(*order));
    else cache_->clear();
    // The file opened, not whatever the path holds by now: a file moved
    // there since is found at the next look, not taken for this one.
    if (identity.holdsFile()) *identity_ = identity;
    else identity_->remember(path_);
    // On the keeper's thread: freeing a removed file's blocks takes a while.
    if (left_ && !identity_->storeFile().same(left_->file()))
        keeper_->release(std::make_shared<LeftFile>(LeftFile{std::move(left_), std::move(stepLog_)}));
    startHelpers();
}

namespace {

// What a whole copy of the store takes on a disk.
std::uint64_t storeBytes(store_detail::Connection& connection) {
    store_detail::Statement size(connection, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size",
                                 nullptr);
    return size.ok() && size.step(nullptr) ? static_cast<std::uint64_t>(size.integer(0)) : 0;
}

}  // namespace

std::unique_ptr<store_detail::Connection> NoteStoreContainer::openPrepared(store_detail::StoreFileIdentity* identity,
                                                                         StoreError* error) const {
    return store_detail::openRememberingAt(path_, connection_->busyWait(), identity, error);
}

NoteStoreContainer::FileEvent NoteStoreContainer::followFile(StoreError* error,
                                                           const std::function<NotePtr()>& keptOpenNow) {
    if (std::optional<FileKeeper::Outcome> ended = keeper_->take()) {
        reopening_ = false;
        if (ended->fresh) {
            lastStepFailure_ = {};
            if (ended->event.kind == FileEvent::LogRemoved)
                return reopened(std::move(ended->fresh), ended->identity, error);
            return tookStep(std::move(ended->event), std::move(ended->fresh), ended->identity, std::move(ended->order),
                            error, keptOpenNow);
        }
        lastStepFailure_ = ended->error;
        failedStepFor_ = stepFor_;
        if (error) *error = ended->error;
        return {};
    }
    if (keeper_->running()) {
        if (error) *error = stepUnderWay();
        return {};
    }
    const store_detail::StoreFileChange change = identity_->check();
    if (change == store_detail::StoreFileChange::None) {
        // The file came back before a step followed it (a file manager's
        // undo): written as before, and a failed step's cause is over.
        lastStepFailure_ = {};
        if (helpersStopped_) startHelpers();
        return {};
    }
    if (change == store_detail::StoreFileChange::LogRemoved) {
        recover(error);
        return {};
    }
    // Nothing writes the open file while the keeper copies it: the log
    // checkpointer and the upkeep stop (they start again on the new file),
    // and the window's saves wait until it is followed.
    stopHelpers();
    FileKeeper::Step step;
    // Everything in the file itself, the log emptied into it (the step
    // removes it before another file takes the path): on the keeper's
    // thread, through the stopped checkpointer's connection to the file,
    // as this one's saves wait for the step. A checkpointer that never
    // reached the file leaves it to this thread.
    if (stepLog_ && stepLog_->readsFile()) {
        step.log = stepLog_;
    } else if (sqlite3_wal_checkpoint_v2(connection_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                         nullptr) != SQLITE_OK) {
        if (error) *error = store_detail::logStillRead(path_);
        return {};
    }
    step.opened = *identity_;
    step.path = path_;
    step.at = store_detail::linkTarget(path_);
    step.source = identity_->openFileName();
    step.bytes = storeBytes(*connection_);
    step.busyWait = connection_->busyWait();
    if (step.source.empty()) {
        if (error) *error = {"the open file cannot be read again", "{path = \"" + path_ + "\"}", StoreFault::Io};
        return {};
    }
    if (!left_) left_ = std::make_shared<store_detail::LastDescriptor>(step.source);
    startingStepFor(change);
    keeper_->start(std::move(step), followStepEnded_);
    if (error) *error = stepUnderWay();
    return {};
}

void NoteStoreContainer::startingStepFor(store_detail::StoreFileChange change) {
    if (change != failedStepFor_) lastStepFailure_ = {};
    stepFor_ = change;
}

StoreError NoteStoreContainer::stepUnderWay() const {
    // The cause of the step before, while it is tried again: what the user
    // is told does not change at every try.
    if (!lastStepFailure_.description.empty()) return lastStepFailure_;
    return {reopening_ ? std::string("its last changes are being copied into it, and it is opened again")
                       : std::string("the notes shown here are being ") +
                             (keeper_->merging() ? "merged with the note store now at that path"
                                                 : "written there again"),
            "{path = \"" + path_ + "\"}", StoreFault::Busy};
}

std::string NoteStoreContainer::followStepDoing() const {
    return keeper_->underWay() && lastStepFailure_.description.empty() ? stepUnderWay().description : std::string();
}

void NoteStoreContainer::setFollowStepEnded(std::function<void()> ended) { followStepEnded_ = std::move(ended); }

bool NoteStoreContainer::followStepUnderWay() const { return keeper_->underWay(); }

void NoteStoreContainer::waitForFollowStep() const { keeper_->waitForStep(); }

NoteStoreContainer::FileEvent NoteStoreContainer::tookStep(FileEvent event,
                                                         std::unique_ptr<store_detail::Connection> fresh,
                                                         const store_detail::StoreFileIdentity& identity,
                                                         store_detail::NoteOrder order, StoreError* error,
                                                         const std::function<NotePtr()>& keptOpenNow) {
    // A copy, or a merge that read back, holds this file's rows and
    // revisions: the list is fetched again from the texts read and the order
    // the keeper walked, not from 100,000 rows read anew on this thread.
    // Rows of another file mean other notes: changes are found again by id.
    const bool otherRows = !event.keepsRows();
    std::vector<std::shared_ptr<NoteContext>> contexts = liveContexts();
    const NotePtr keptOpen = keptOpenNow ? keptOpenNow() : nullptr;
    if (otherRows)
        for (const auto& context : contexts) context->keepChangedBodies(keptOpen.get());
    useConnection(std::move(fresh), identity, otherRows ? std::nullopt : std::optional(std::move(order)));
    for (const auto& context : contexts) {
        if (otherRows && !context->moveToNewFile(error, keptOpen.get())) return {};
        if (context->hasUnsaved()) event.unsaved.push_back(context);
    }
    return event;
}

std::vector<std::string> NoteStoreContainer::remakeDamagedDerivedData(StoreError* error) {
    std::vector<std::string> remade = remakeDamagedDerivedDataAt(path_, error, nullptr, &identity_->storeFile());
    if (!remade.empty()) derivedDataRemade();
    return remade;
}

std::vector<std::string> NoteStoreContainer::remakeDamagedDerivedDataAt(const std::string& path, StoreError* error,
                                                                        const std::atomic<bool>* stop,
                                                                        const store_detail::FileId* expected) {
    return store_detail::remakeDamagedDerivedTables(path, error, stop, expected);
}

const store_detail::FileId& NoteStoreContainer::openFile() const { return identity_->storeFile(); }

void NoteStoreContainer::derivedDataRemade() {
    // The upkeep's tables may be among them.
    upkeep_.reset();
    if (!helpersStopped_) startHelpers();
}

bool NoteStoreContainer::repairLeftUnfinished() const { return store_detail::repairLeftUnfinished(*connection_); }

void NoteStoreContainer::leaveFileAsItIs() {
    upkeep_.reset();
    // A log holding saves stays beside the file, unread into it; an empty
    // one goes as on any close.
    struct stat log {};
    if (::stat((path_ + "-wal").c_str(), &log) == 0 && log.st_size > 0)
        sqlite3_db_config(connection_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

bool NoteStoreContainer::recover(StoreError* error) {
    // A step's outcome waits to be taken first.
    if (keeper_->underWay()) {
        if (error) *error = stepUnderWay();
        return false;
    }
    // A removed log still open here holds the last saves: copied into the
    // file, nothing of this process writing into it, before another
    // connection opens (removed_log.h). On the keeper's thread through the
    // stopped log copier's connection, which has the removed log open; one
    // that never reached the file leaves the copy to this thread.
    stopHelpers();
    FileKeeper::Step step;
    step.reopen = true;
    step.opened = *identity_;
    step.path = path_;
    step.busyWait = connection_->busyWait();
    if (stepLog_ && stepLog_->readsFile()) {
        step.log = stepLog_;
    } else if (!store_detail::emptyLogBeforeReopening(
                   [this] {
                       return sqlite3_wal_checkpoint_v2(connection_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                        nullptr, nullptr) == SQLITE_OK;
                   },
                   *identity_, path_, error)) {
        return false;
    }
    reopening_ = true;
    startingStepFor(store_detail::StoreFileChange::LogRemoved);
    keeper_->start(std::move(step), followStepEnded_);
    if (error) *error = stepUnderWay();
    return true;
}

NoteStoreContainer::FileEvent NoteStoreContainer::reopened(std::unique_ptr<store_detail::Connection> fresh,
                                                         const store_detail::StoreFileIdentity& identity,
                                                         StoreError* error) {
    useConnection(std::move(fresh), identity);
    FileEvent event;
    event.kind = FileEvent::LogRemoved;
    for (const auto& context : liveContexts()) {
        if (!context->relistLostWrites(error)) return {};
        if (context->hasUnsaved()) event.unsaved.push_back(context);
    }
    return event;
}

std::optional<std::string> NoteStoreContainer::keepWholeCopy(StoreError* error) {
    keeper_->waitForStep();
    // Kept already while the store could not be written, and unchanged
    // since: nothing is saved into a file that is not at the path.
    if (std::optional<std::string> kept = keeper_->keptCopy()) return kept;
    // A byte copy of the file once its log is in it; else SQLite's own copy
    // of what this connection reads. Either is on the disk before it is named.
    const bool emptied = sqlite3_wal_checkpoint_v2(connection_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                                   nullptr) == SQLITE_OK;
    const std::string source = identity_->openFileName();
    std::optional<store_detail::KeptWholeCopy> kept = store_detail::KeptWholeCopy::keep(
        path_,
        [&](const std::string& to, StoreError* failure) {
            return emptied && !source.empty() ? store_detail::copyFileBytes(source, to, failure)
                                              : store_detail::vacuumInto(*connection_, to, failure);
        },
        error);
    if (!kept) return std::nullopt;
    return kept->path();
}

std::optional<std::string> NoteStoreContainer::keptCopy() const { return keeper_->keptCopy(); }

std::string NoteStoreContainer::mergeLeftCopies(const std::atomic<bool>* stop) {
    return store_detail::mergeRecordedCopies(*connection_, path_, stop);
}

bool NoteStoreContainer::catchUpWhenIdle() {
    // A failure here is no loss: the next search or pause tries again.
    StoreError ignored;
    store_detail::refreshSearchCopies(*connection_, &ignored);
    return emptyLogWhenFree();
}

void NoteStoreContainer::catchUpSoon(std::function<void()> done) {
    StoreError ignored;
    store_detail::refreshSearchCopies(*connection_, &ignored);
    // Stopped while the file is followed: the next pause tries again.
    if (checkpointer_) checkpointer_->empty(std::move(done));
    else if (done) done();
}

bool NoteStoreContainer::emptyLogWhenFree() {
    sqlite3* db = connection_->handle();
    int logFrames = 0, copiedFrames = 0;
    // Passive: copies what no reader still needs and never takes a lock that
    // would make the helper's capture wait.
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames) != SQLITE_OK)
        return false;
    if (logFrames == 0) return true;
    if (copiedFrames != logFrames) return false;  // a reader holds old frames: next time
    // Everything is in the file: cutting the log to zero is a moment's work.
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

bool NoteStoreContainer::fileAtPath() const {
    return identity_->check() == store_detail::StoreFileChange::None;
}

void NoteStoreContainer::closeUntouched() {
    checkpointer_.reset();
    upkeep_.reset();
    sqlite3_db_config(connection_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void NoteStoreContainer::copyLogSoon() {
    if (checkpointer_) checkpointer_->request();
}

void NoteStoreContainer::readyLogSoon() {
    if (checkpointer_) checkpointer_->readyLog();
}

void NoteStoreContainer::releaseMemory() { sqlite3_db_release_memory(connection_->handle()); }

void NoteStoreContainer::spillLongSaves() {
    spillsLongSaves_ = true;
    // Refused only by a connection already in a transaction: the next
    // connection or the next call sets it.
    StoreError ignored;
    connection_->exec("PRAGMA cache_spill=ON", &ignored);
}

bool NoteStoreContainer::spillsLongSaves() const {
    store_detail::Statement spill(*connection_, "PRAGMA cache_spill", nullptr);
    return spill.ok() && spill.step(nullptr) && spill.integer(0) != 0;
}
