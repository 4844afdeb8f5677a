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

std::unique_ptr<store_detail::Connection> NoteStoreContainer::openPrepared(store_detail::StoreFileIdentity* identity,
                                                                         StoreError* error) const {
    return store_detail::openRememberingAt(path_, connection_->busyWait(), identity, error);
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

std::string NoteStoreContainer::mergeLeftCopies(const std::atomic<bool>* stop) {
    return store_detail::mergeRecordedCopies(*connection_, path_, stop);
}
