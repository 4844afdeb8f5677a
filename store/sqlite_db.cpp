/*
 * Wraps SQLite handles, prepared statements and transactions in objects that release them at the
 * end of their scope. A Connection owns the handle and shares a closed flag with the statements
 * prepared on it, so a Statement can outlive its handle, or notice that swap() has put another one
 * in its place. Failures travel as a StoreError built by lastError, and an empty description means
 * that nothing failed. Transactions and StopWhen act on the connection they were given and undo
 * their effect when destroyed.
 */
#include "store/sqlite_db.h"

#include "platform/exact_utf8.h"
#include "store/store_fault.h"
#include "store/left_log_files.h"
#include "store/sqlite_opened_file.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace store_detail {
namespace {

void setError(StoreError* error, StoreError value) {
    if (error) *error = std::move(value);
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::string& path, StoreError* error, const FileId* file,
                                             Missing missing) {
    // Comes before SQLite opens anything, so a failure here leaves no handle to close. Without a
    // given identity, the file now at the path counts.
    if (!clearLogsNotOf(path, file ? *file : FileId::of(path), error)) return nullptr;
    sqlite3* db = nullptr;
    // Has to exist before the open call, since it is asked afterwards which file that call opened.
    const SqliteOpenedFile opened;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                                       (missing == Missing::Create ? SQLITE_OPEN_CREATE : 0),
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still hand back a handle. Its error is read before the close below,
        // which also accepts null.
        const int cause = db ? sqlite3_system_errno(db) : errno;
        setError(error, {"The note store could not be opened: " + std::string(sqlite3_errstr(rc)),
                         "{path = \"" + path + "\"; code = " + std::to_string(rc) + "}", sortStoreFault(rc, cause), rc,
                         cause});
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // A writer that meets another process's write waits instead of failing.
    sqlite3_busy_timeout(db, 5000);
    auto connection = std::unique_ptr<Connection>(new Connection(db, path));
    // The file SQLite's descriptor reads, whatever the path holds by now.
    connection->opened_ = opened.file().exists ? opened.file() : FileId::of(path);
    return connection;
}

// The connection gets an empty path, which makes the destructor skip its checks of files and logs.
std::unique_ptr<Connection> Connection::inMemory(StoreError* error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        setError(error, {"A database in memory could not be opened: " + std::string(sqlite3_errstr(rc)), "",
                         sortStoreFault(rc, 0), rc});
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Connection>(new Connection(db, {}));
}

// Closed for good, not kept open by a statement still prepared on it (one
// cached by a reader or writer of a handle given away in swap()): SQLite
// shares a file's log index among the connections of a process, so a
// handle left open on a file that left the path would lend its removed
// index to a connection opening that file again, beside another log.
Connection::~Connection() {
    while (sqlite3_stmt* left = sqlite3_next_stmt(db_, nullptr)) sqlite3_finalize(left);
    // A file that left its path: the log files there by name may be another
    // file's. SQLite's last connection checkpoints and then removes them by
    // name once it finds its file still there, which it judges by inode
    // number alone: a file of another disk mounted there may share it.
    if (!path_.empty() && !opened_.same(FileId::of(path_))) {
        // Closing would do two things to the logs, so two settings are needed: one keeps the log
        // files from being removed, the other keeps their pages from being checkpointed.
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // The shared flag is set once the handle is gone. Statement objects still alive then skip
    // finalizing, which the loop above has already done for them.
    sqlite3_close_v2(db_);
    *closed_ = true;
    if (!path_.empty()) forgetLogOwnerOnceLogsWent(path_);
}

// The closed flag has to travel with its handle: statements hold the flag of the handle they were
// prepared on, and current() compares it with the connection's to detect the exchange.
void Connection::swap(Connection& other) {
    std::swap(db_, other.db_);
    std::swap(closed_, other.closed_);
    std::swap(busyWait_, other.busyWait_);
    // The handle's logs are held under its path.
    std::swap(path_, other.path_);
    std::swap(opened_, other.opened_);
}

bool Connection::exec(const char* sql, StoreError* error) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    setError(error, lastError(sql));
    return false;
}

// Reads the state of the latest call on the handle, so call it straight after the failure, before
// another call replaces the code and message.
StoreError Connection::lastError(const std::string& what) const {
    const int code = sqlite3_extended_errcode(db_);
    const int cause = sqlite3_system_errno(db_);
    const std::string message = sqlite3_errmsg(db_);
    return {message + " (" + what + ")",
            "{path = \"" + path_ + "\"; code = " + std::to_string(code) + "}", sortStoreFault(code, cause, message),
            code, cause};
}

Statement::Statement(Connection& connection, const char* sql, StoreError* error)
    : connection_(connection), handleClosed_(connection.closed_) {
    if (sqlite3_prepare_v2(connection.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        setError(error, connection.lastError(sql));
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

// Inside a transaction already open on the connection it joins that one and leaves ending it to
// its owner. Otherwise a plain BEGIN takes no lock yet; the snapshot dates from the first read.
ReadTransaction::ReadTransaction(Connection& connection, StoreError* error) : connection_(connection) {
    if (!sqlite3_get_autocommit(connection_.handle())) {
        ok_ = true;
        return;
    }
    ok_ = began_ = connection_.exec("BEGIN", error);
}

ReadTransaction::~ReadTransaction() {
    if (began_) connection_.exec("COMMIT", nullptr);
}

bool stepAll(Statement& statement, const std::function<void()>& row, StoreError* error) {
    StoreError failure;
    while (statement.step(&failure)) row();
    // Reliable because lastError adds the SQL in parentheses, so the description of a failure is
    // never empty.
    if (failure.description.empty()) return true;
    if (error) *error = failure;
    return false;
}

// The slot keeps ownership of the returned statement. `sql` is used only when preparing, so a slot
// must be kept to one text. After a failed prepare the slot holds a statement that is not current,
// and the next call prepares it again.
Statement* reusedStatement(Connection& connection, std::unique_ptr<Statement>& slot, const char* sql,
                           StoreError* error) {
    if (!slot || !slot->current()) {
        slot = std::make_unique<Statement>(connection, sql, error);
    } else {
        slot->reset();
    }
    return slot->ok() ? slot.get() : nullptr;
}

Statement::~Statement() {
    if (!*handleClosed_) sqlite3_finalize(stmt_);
}

// Compares which flag the two hold, not its value: after a swap() the old handle may still be open
// elsewhere, yet this statement no longer belongs to the connection.
bool Statement::current() const { return stmt_ && handleClosed_ == connection_.closed_ && !*handleClosed_; }

void Statement::bind(int index, const std::optional<QString>& text) {
    if (!text) {
        sqlite3_bind_null(stmt_, index);
        return;
    }
    bind(index, text->toUtf8());
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which the overload above needs because it passes a
// temporary. An empty array binds empty text, not NULL.
void Statement::bind(int index, const QByteArray& utf8) {
    sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bind(int index, const std::optional<double>& value) {
    if (value)
        sqlite3_bind_double(stmt_, index, *value);
    else
        sqlite3_bind_null(stmt_, index);
}

void Statement::bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

bool Statement::step(StoreError* error) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) setError(error, connection_.lastError(sqlite3_sql(stmt_)));
    return false;
}

// Steps to the end and discards rows. The fresh local error keeps an older failure in `error` from
// being taken for a new one.
bool Statement::run(StoreError* error) {
    StoreError local;
    while (step(&local)) {
    }
    if (!local.description.empty()) {
        setError(error, local);
        return false;
    }
    return true;
}

// Resetting alone would keep the old values. Once cleared, a parameter that is not bound again is
// NULL.
void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// The type is asked first because reading as text may convert the value, and the size after the
// text so that it counts UTF-8 bytes. NULL gives nullopt, empty text a value.
std::optional<QString> Statement::text(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return platform::fromUtf8Exactly(QByteArrayView(data, sqlite3_column_bytes(stmt_, column)));
}

std::optional<QByteArray> Statement::bytes(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

std::optional<double> Statement::real(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(stmt_, column);
}

// NULL reads as 0 here, unlike in the optional readers above.
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

// Takes the write lock at once, waiting under the busy timeout if another process holds it, so
// what is read inside cannot be changed by another writer before the commit. It cannot be nested:
// SQLite refuses a BEGIN inside a transaction.
Transaction::Transaction(Connection& connection, StoreError* error) : connection_(connection) {
    began_ = connection_.exec("BEGIN IMMEDIATE", error);
}

// Also covers a failed commit, which leaves done_ false.
Transaction::~Transaction() {
    if (began_ && !done_) connection_.exec("ROLLBACK", nullptr);
}

bool Transaction::commit(StoreError* error) {
    if (!connection_.exec("COMMIT", error)) return false;
    done_ = true;
    return true;
}

// SQLite calls the handler about every 1000 virtual machine instructions, and a result of 1
// interrupts the running statement, which then fails with an error. The flag is borrowed and must
// outlive this object. A connection has one handler, so a second StopWhen on it replaces the
// first, and the destructor of either removes it.
StopWhen::StopWhen(Connection& connection, const std::atomic<bool>* stop) : connection_(connection), set_(stop) {
    if (set_)
        sqlite3_progress_handler(
            connection_.handle(), 1000,
            [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(stop));
}

StopWhen::~StopWhen() {
    if (set_) sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr);
}

}  // namespace store_detail
