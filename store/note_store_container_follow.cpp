// The container's side of following the store's file: a change found at
// the path handed to the keeper's thread as a step, and the step's outcome
// taken up here once it ended.
#include "store/note_store_container.h"

#include "store/kept_aside_file.h"
#include "store/kept_whole_copy.h"
#include "store/last_descriptor.h"
#include "store/log_checkpointer.h"
#include "store/removed_log.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"
#include "store/store_file_identity.h"
#include "store/store_file_keeper.h"

#include <sqlite3.h>

namespace {

// What a whole copy of the store takes on a disk.
std::uint64_t storeBytes(store_detail::Connection& connection) {
    store_detail::Statement size(connection, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size",
                                 nullptr);
    return size.ok() && size.step(nullptr) ? static_cast<std::uint64_t>(size.integer(0)) : 0;
}

}  // namespace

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

bool NoteStoreContainer::fileAtPath() const {
    return identity_->check() == store_detail::StoreFileChange::None;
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
