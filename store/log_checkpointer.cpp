#include "store/log_checkpointer.h"

#include "store/sqlite_db.h"
#include "store/store_at_path.h"

#include <sqlite3.h>

#include <algorithm>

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

void LogCheckpointer::run() {
    OpenRule how;
    how.expected = &file_;
    how.prepare = false;
    std::unique_ptr<Connection> own;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) return;
        requested_ = false;
        lock.unlock();
        // Opened only while the file is at the path. Without a connection
        // of its own there is nothing to do here: the log is copied when
        // saves pause.
        if (!own) own = openStoreAt(connection_->path(), how, nullptr, nullptr);
        if (own) sqlite3_wal_checkpoint_v2(own->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        ++finished_;
    }
}

}  // namespace store_detail
