#include "store/derived_tables.h"

#include "store/search_copies.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <memory>

namespace store_detail {
namespace {

struct Derived {
    const char* name;
    const char* create;
};

constexpr Derived kDerived[] = {
    {"note_search",
     "CREATE TABLE note_search(row INTEGER PRIMARY KEY REFERENCES note(row) ON DELETE CASCADE, title TEXT, body TEXT)"},
    {"note_search_pending",
     "CREATE TABLE note_search_pending(row INTEGER PRIMARY KEY REFERENCES note(row) ON DELETE CASCADE)"},
    {"note_upkeep", "CREATE TABLE note_upkeep(task TEXT PRIMARY KEY, after_row INTEGER NOT NULL)"},
};

// Whether every page of the table can be read.
bool readable(Connection& connection, const char* table) {
    StoreError ignored;
    Statement check(connection, ("PRAGMA quick_check(" + std::string(table) + ")").c_str(), &ignored);
    if (!check.ok() || !check.step(&ignored)) return false;
    return check.text(0) == QStringLiteral("ok");
}

// Ends the connection's statements once `stop` is set, while it lives.
class StopWhen {
public:
    StopWhen(Connection& connection, const std::atomic<bool>* stop) : db_(connection.handle()) {
        if (stop)
            sqlite3_progress_handler(db_, 1000, [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                                     const_cast<std::atomic<bool>*>(stop));
    }
    ~StopWhen() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    StopWhen(const StopWhen&) = delete;
    StopWhen& operator=(const StopWhen&) = delete;

private:
    sqlite3* db_;
};

bool stopped(const std::atomic<bool>* stop, StoreError* error) {
    if (!stop || !stop->load()) return false;
    if (error) *error = {"Stopped before the damaged tables were made again", ""};
    return true;
}

}  // namespace

std::vector<std::string> remakeDamagedDerivedTables(const std::string& path, StoreError* error,
                                                    const std::atomic<bool>* stop) {
    std::vector<std::string> damaged;
    {
        std::unique_ptr<Connection> connection = Connection::open(path, error);
        if (!connection) return {};
        {
            StopWhen reading(*connection, stop);
            for (const Derived& table : kDerived)
                if (!readable(*connection, table.name)) damaged.push_back(table.name);
        }
        // A check cut short says nothing.
        if (stopped(stop, error)) return {};
        if (damaged.empty()) return {};
        std::string names;
        for (const std::string& name : damaged) names += (names.empty() ? "'" : ", '") + name + "'";
        const std::string forget = "PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE tbl_name IN (" + names +
                                   "); PRAGMA writable_schema=OFF;";
        if (!connection->exec(forget.c_str(), error)) return {};
    }
    // A new connection reads the schema as it is now; the tables it makes
    // change the schema's version, so every other connection reads it anew.
    std::unique_ptr<Connection> connection = Connection::open(path, error);
    if (!connection) return {};
    {
        Transaction transaction(*connection, error);
        if (!transaction.ok()) return {};
        for (const Derived& table : kDerived)
            for (const std::string& name : damaged)
                if (name == table.name && !connection->exec(table.create, error)) return {};
        if (!connection->exec("INSERT OR IGNORE INTO note_search_pending(row) SELECT row FROM note", error) ||
            !transaction.commit(error))
            return {};
    }
    {
        // Folded here, off the thread that asked, not at its next search
        // (seconds on a large store); what is left waits for that.
        StopWhen folding(*connection, stop);
        StoreError later;
        refreshSearchCopies(*connection, &later);
    }
    // The damaged pages are no table's any more: copied out of the file
    // (a copy cut short leaves the file as it was).
    StopWhen copying(*connection, stop);
    connection->exec("VACUUM", nullptr);
    return damaged;
}

}  // namespace store_detail
