#include "store/log_checkpointer.h"

#include "store/busy_wait.h"
#include "store/note_schema.h"
#include "store/sqlite_db.h"
#include "store/store_at_path.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace store_detail {

LogCheckpointer::LogCheckpointer(std::shared_ptr<Connection> connection, const FileId& file, std::int64_t bytes)
    : connection_(std::move(connection)), path_(connection_->path()), file_(file) {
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
    {
        std::lock_guard lock(mutex_);
        if (!detached_) sqlite3_wal_hook(connection_->handle(), nullptr, nullptr);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void LogCheckpointer::detach() {
    std::lock_guard lock(mutex_);
    if (!detached_) sqlite3_wal_hook(connection_->handle(), nullptr, nullptr);
    detached_ = true;
}

bool LogCheckpointer::readsFile() const { return reads_; }

bool LogCheckpointer::emptyWhole(int busyWait) {
    std::future<bool> done;
    {
        std::lock_guard lock(mutex_);
        if (!reads_ || stopping_) return false;
        wholly_.emplace_back(busyWait, std::promise<bool>());
        done = wholly_.back().second.get_future();
    }
    wake_.notify_one();
    return done.get();
}

int LogCheckpointer::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

int LogCheckpointer::onCommit(void* self, sqlite3*, const char*, int frames) {
    auto* checkpointer = static_cast<LogCheckpointer*>(self);
    // Never a copy here: it would flush the file on the saving thread. A log
    // the thread has not caught up with grows until saves pause.
    if (frames >= checkpointer->frames_) checkpointer->request();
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

void LogCheckpointer::readyLog() { request(); }

void LogCheckpointer::empty(std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        emptied_.push_back(done ? std::move(done) : [] {});
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

// The version number the file holds written again as it is: a commit of
// one unchanged page. Waits a moment for a save under way (a slice of an
// import, a key), which would otherwise start the log itself once it
// commits; nothing when the lock stays held.
bool startLogAnew(Connection& connection) {
    sqlite3* db = connection.handle();
    ScopedBusyWait wait(connection, 100);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* read = nullptr;
    bool ok = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
              sqlite3_step(read) == SQLITE_ROW;
    const std::string write = ok ? "PRAGMA user_version=" + std::to_string(sqlite3_column_int64(read, 0)) : "";
    sqlite3_finalize(read);
    ok = ok && sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    return ok;
}

namespace {

// The file's data version as a read now finds it: it moves on with every
// commit of any connection.
std::optional<unsigned> dataVersion(sqlite3* db) {
    unsigned version = 0;
    if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

// Copies what no reader still needs; true when all of the log is in the
// file, so that the next commit starts it anew. `frames`: the log's.
bool copyLog(sqlite3* db, int* frames) {
    int copied = -1;
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, frames, &copied) == SQLITE_OK &&
           *frames == copied;
}

}  // namespace

void LogCheckpointer::run() {
    OpenRule how;
    how.expected = &file_;
    how.prepare = false;
    // Work that waits for another writer is simply left for next time: the
    // window's saves and the helper's captures go first.
    how.busyWait = 0;
    std::unique_ptr<Connection> own;
    // Opened only while the file is at the path. Without a connection of
    // its own there is nothing to do here.
    const auto openOwn = [&] {
        if (own) return;
        own = openStoreAt(path_, how, nullptr, nullptr);
        // Flushes and cuts back the log it starts as the window's would.
        if (own && !applyLogRules(*own, nullptr)) own.reset();
        reads_ = own != nullptr;
    };
    std::optional<unsigned> startedAt;  // the data version after this thread started the log
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return requested_ || !emptied_.empty() || !wholly_.empty() || stopping_; });
        if (stopping_) break;
        requested_ = false;
        const std::vector<std::function<void()>> emptied = std::exchange(emptied_, {});
        std::vector<std::pair<int, std::promise<bool>>> wholly = std::exchange(wholly_, {});
        const bool detached = detached_;
        lock.unlock();
        if (!detached) openOwn();
        for (auto& [busyWait, done] : wholly) {
            if (!own) {
                done.set_value(false);
                continue;
            }
            ScopedBusyWait wait(*own, busyWait);
            done.set_value(sqlite3_wal_checkpoint_v2(own->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                                     nullptr) == SQLITE_OK);
        }
        // A log holding nothing but the commit that started it here is left
        // as it is: copied, it would have to be started again, and that
        // commit is a change of the file to every reader.
        int frames = -1;
        if (own && !detached && (!startedAt || dataVersion(own->handle()) != startedAt) &&
            copyLog(own->handle(), &frames)) {
            // Cut to nothing only when the window is idle: a log that starts
            // over within its blocks spares the disk finding new ones.
            if (!emptied.empty() && frames > 0)
                sqlite3_wal_checkpoint_v2(own->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            startedAt = startLogAnew(*own) ? dataVersion(own->handle()) : std::nullopt;
        }
        for (const auto& done : emptied) done();
        lock.lock();
        ++finished_;
    }
    for (auto& waiting : wholly_) waiting.second.set_value(false);
    wholly_.clear();
    const bool detached = detached_;
    lock.unlock();
    // The file left the path: its log files there may be another file's by
    // now, and nothing more is written into it here.
    if (own && detached) {
        int persist = 1;
        sqlite3_file_control(own->handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_db_config(own->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
}

}  // namespace store_detail
