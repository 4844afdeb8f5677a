// The container's log and memory upkeep: the log copied into the file and
// emptied when saves pause, and what the connection holds let go of.
#include "store/note_store_container.h"

#include "store/log_checkpointer.h"
#include "store/search_copies.h"
#include "store/sqlite_db.h"
#include "store/store_upkeep.h"

#include <sqlite3.h>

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
