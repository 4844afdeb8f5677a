#include "store/log_checkpointer.h"

#include "store/sqlite_db.h"
#include "store/store_at_path.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>

namespace store_detail {

LogCheckpointer::LogCheckpointer(std::shared_ptr<Connection> connection, const FileId& file, std::int64_t bytes)
    : connection_(std::move(connection)), file_(file) {
    sqlite3* db = connection_->handle();
    StoreError ignored;
    Statement query(*connection_, "PRAGMA page_size", &ignored);
    const int pageSize = query.ok() && query.step(&ignored) ? static_cast<int>(query.integer(0)) : 4096;
    frames_ = static_cast<int>(std::max<std::int64_t>(1, bytes / std::max(1, pageSize)));
    // Takes the place of the automatic checkpoint, which would run inside
    // the commit that fills the log.
    sqlite3_wal_hook(db, &LogCheckpointer::onCommit, this);
}

LogCheckpointer::~LogCheckpointer() {
    sqlite3_wal_hook(connection_->handle(), nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

int LogCheckpointer::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

int LogCheckpointer::onCommit(void* self, sqlite3* db, const char*, int frames) {
    auto* checkpointer = static_cast<LogCheckpointer*>(self);
    // Saves that follow each other faster than the thread copies would
    // grow the log without end: at twice the bound this commit copies too.
    if (frames >= 2 * checkpointer->frames_)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    else if (frames >= checkpointer->frames_)
        checkpointer->request();
    return SQLITE_OK;
}

void LogCheckpointer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void LogCheckpointer::readyLog() {
    {
        std::lock_guard lock(mutex_);
        readyLog_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

namespace {

// The version number the file holds written again as it is: a commit of
// one unchanged page. Nothing when another program holds the write lock.
void commitNothing(sqlite3* db) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    sqlite3_stmt* read = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
              sqlite3_step(read) == SQLITE_ROW;
    const std::string write = ok ? "PRAGMA user_version=" + std::to_string(sqlite3_column_int64(read, 0)) : "";
    sqlite3_finalize(read);
    ok = ok && sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
}

// Whether the next commit starts the log anew: it is empty, or all of it
// is in the file (a passive checkpoint copies what it can and counts).
bool logStartsAnew(sqlite3* db) {
    int frames = -1, copied = -1;
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) == SQLITE_OK &&
           frames == copied;
}

}  // namespace

void LogCheckpointer::run() {
    OpenRule how;
    how.expected = &file_;
    how.prepare = false;
    std::unique_ptr<Connection> own;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return requested_ || readyLog_ || stopping_; });
        if (stopping_) return;
        const bool copy = std::exchange(requested_, false), ready = std::exchange(readyLog_, false);
        lock.unlock();
        // Opened only while the file is at the path. Without a connection
        // of its own there is nothing to do here: the log is copied when
        // saves pause.
        if (!own) own = openStoreAt(connection_->path(), how, nullptr, nullptr);
        if (own && copy) sqlite3_wal_checkpoint_v2(own->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (own && ready && logStartsAnew(own->handle())) commitNothing(own->handle());
        lock.lock();
        ++finished_;
    }
}

}  // namespace store_detail
