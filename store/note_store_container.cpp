#include "store/note_store_container.h"

#include "platform/fatal.h"
#include "platform/paths.h"
#include "store/body_reader.h"
#include "store/busy_wait.h"
#include "store/log_checkpointer.h"
#include "store/note_schema.h"
#include "store/search_copies.h"
#include "store/note_text_cache.h"
#include "store/sqlite_db.h"
#include "store/store_upkeep.h"

#include <sqlite3.h>

std::unique_ptr<NoteStoreContainer> NoteStoreContainer::open(const std::string& path, StoreError* error,
                                                             int busyWait) {
    std::shared_ptr<store_detail::Connection> connection =
        store_detail::Connection::open(path, error);
    if (!connection) return nullptr;
    if (busyWait != connection->busyWait()) store_detail::setBusyWait(*connection, busyWait);
    if (!store_detail::prepareNoteStore(*connection, error)) return nullptr;
    return std::unique_ptr<NoteStoreContainer>(new NoteStoreContainer(path, std::move(connection)));
}

NoteStoreContainer::NoteStoreContainer(std::string path,
                                       std::shared_ptr<store_detail::Connection> connection)
    : path_(std::move(path)),
      connection_(std::move(connection)),
      cache_(std::make_shared<store_detail::NoteTextCache>(
          std::make_shared<store_detail::BodyReader>(connection_))),
      checkpointer_(std::make_unique<store_detail::LogCheckpointer>(connection_, store_detail::kWalCheckpointBytes)),
      upkeep_(store_detail::StoreUpkeep::startIfNeeded(*connection_)) {}

NoteStoreContainer::~NoteStoreContainer() = default;

std::shared_ptr<NoteContext> NoteStoreContainer::newBackgroundContext() const {
    return std::make_shared<NoteContext>(connection_, cache_);
}

void NoteStoreContainer::setBusyWait(int milliseconds) { store_detail::setBusyWait(*connection_, milliseconds); }

int NoteStoreContainer::busyWait() const { return connection_->busyWait(); }

bool NoteStoreContainer::isReadOnly() const { return sqlite3_db_readonly(connection_->handle(), "main") == 1; }

bool NoteStoreContainer::reopen(StoreError* error) {
    std::unique_ptr<store_detail::Connection> fresh = store_detail::Connection::open(path_, error);
    if (!fresh) return false;
    store_detail::setBusyWait(*fresh, connection_->busyWait());
    if (!store_detail::prepareNoteStore(*fresh, error)) return false;
    // The checkpointer watches one handle: it goes with it and comes back
    // on the new one.
    checkpointer_.reset();
    connection_->swap(*fresh);
    checkpointer_ = std::make_unique<store_detail::LogCheckpointer>(connection_, store_detail::kWalCheckpointBytes);
    return true;
}

bool NoteStoreContainer::catchUpWhenIdle() {
    // A failure here is no loss: the next search or pause tries again.
    StoreError ignored;
    store_detail::refreshSearchCopies(*connection_, &ignored);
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

void NoteStoreContainer::releaseMemory() { sqlite3_db_release_memory(connection_->handle()); }

std::string noteStoreLocation() {
    return platform::xdgDataHome() + "/" + platform::kApplicationGroup + "/Library/Application Support/Quillarium.sqlite";
}

std::string noteStorePath() {
    const std::string path = noteStoreLocation();
    if (!platform::makePath(path.substr(0, path.rfind('/')))) return {};
    return path;
}

std::unique_ptr<NoteStoreContainer> makeNoteStoreContainer() {
    const std::string path = noteStorePath();
    if (path.empty()) platform::fatalError("Failed to find Quillarium sqlite directory.");
    StoreError error;
    auto container = NoteStoreContainer::open(path, &error);
    if (!container) platform::fatalError("Unresolved error " + error.description + ", " + error.userInfo);
    return container;
}

NoteStoreContainer& noteStoreContainer() {
    // Built once, thread-safely, and kept for the whole run.
    static const std::unique_ptr<NoteStoreContainer> container = makeNoteStoreContainer();
    return *container;
}
