#pragma once
#include "store/store_error.h"
#include "store/store_file_identity.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace store_detail {

// Owns one SQLite connection.
class Connection {
public:
    // What an opening does where no file is.
    enum class Missing { Create, Fail };
    // Opens without touching the file's contents, never beside log files
    // that are not the file's (left_log_files.h): `file` is the file at
    // `path` as the caller found it (none given: as it is now).
    static std::unique_ptr<Connection> open(const std::string& path, StoreError* error, const FileId* file = nullptr,
                                            Missing missing = Missing::Create);
    // A database of its own in memory, no file behind it.
    static std::unique_ptr<Connection> inMemory(StoreError* error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    // The file the handle reads, as SQLite opened it.
    const FileId& opened() const { return opened_; }
    bool exec(const char* sql, StoreError* error);
    // The error of the last call on this connection, extended code included.
    StoreError lastError(const std::string& what) const;
    // How long a statement waits for another process's lock (setBusyWait).
    int busyWait() const { return busyWait_; }
    void rememberBusyWait(int milliseconds) { busyWait_ = milliseconds; }
    // Takes the other's handle, settings and path included, and gives it this one;
    // statements prepared on the handle given away are made anew on next use.
    void swap(Connection& other);

private:
    friend class Statement;
    Connection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    sqlite3* db_;
    // Set once the handle closed, its statements finalised with it: shared
    // with every statement prepared on it, and going with it in swap().
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    std::string path_;
    FileId opened_;  // the file the handle reads
    int busyWait_ = 5000;
};

// One prepared statement; finalised on destruction.
class Statement {
public:
    Statement(Connection& connection, const char* sql, StoreError* error);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Whether it was prepared on the connection's present handle.
    bool current() const;
    void bind(int index, const std::optional<QString>& text);
    void bind(int index, const QByteArray& utf8);
    void bind(int index, const std::optional<double>& value);
    void bind(int index, std::int64_t value);
    // Next row: true; done: false with *error empty; failure: false with it set.
    bool step(StoreError* error);
    bool run(StoreError* error);  // steps to the end
    void reset();

    std::optional<QString> text(int column) const;
    std::optional<QByteArray> bytes(int column) const;  // a text column's UTF-8
    std::optional<double> real(int column) const;
    std::int64_t integer(int column) const;

private:
    Connection& connection_;
    std::shared_ptr<std::atomic<bool>> handleClosed_;  // of the handle it was prepared on
    sqlite3_stmt* stmt_ = nullptr;
};

// Steps through every row, calling `row` on each; false with *error set
// when a step fails.
bool stepAll(Statement& statement, const std::function<void()>& row, StoreError* error);

// The statement in `slot`, prepared on first use and reset on every later
// one; nullptr (with *error set) when it does not prepare.
Statement* reusedStatement(Connection& connection, std::unique_ptr<Statement>& slot, const char* sql,
                           StoreError* error);

// Reads between BEGIN and COMMIT see one state of the file. Inside another
// transaction it does nothing: that one already holds the state.
class ReadTransaction {
public:
    ReadTransaction(Connection& connection, StoreError* error);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool ok() const { return ok_; }

private:
    Connection& connection_;
    bool ok_ = false;
    bool began_ = false;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back on destruction unless committed.
class Transaction {
public:
    Transaction(Connection& connection, StoreError* error);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return began_; }
    bool commit(StoreError* error);

private:
    Connection& connection_;
    bool began_ = false;
    bool done_ = false;
};

// Ends the connection's statements (SQLITE_INTERRUPT) once `stop` is set,
// while it lives; none: nothing.
class StopWhen {
public:
    StopWhen(Connection& connection, const std::atomic<bool>* stop);
    ~StopWhen();
    StopWhen(const StopWhen&) = delete;
    StopWhen& operator=(const StopWhen&) = delete;

private:
    Connection& connection_;
    bool set_;
};

}  // namespace store_detail
