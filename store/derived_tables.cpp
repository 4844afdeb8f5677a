#include "store/derived_tables.h"

#include "store/search_copies.h"
#include "store/sqlite_db.h"
#include "store/store_at_path.h"
#include "store/store_upkeep.h"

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

// The notes' own tables: what a repair never makes again.
constexpr const char* kNoteTables[] = {"note", "note_chunk"};

// SQLite's verdict on every page of the table and its indexes: "ok", or
// the first thing wrong (a missing table fails as such). With
// `againstIndexes`, every index entry is also matched with the table's row
// (an index naming a row the table lacks lists a note that cannot be read).
std::string tableCheck(Connection& connection, const char* table, bool againstIndexes = false) {
    StoreError error;
    Statement check(connection,
                    ((againstIndexes ? "PRAGMA integrity_check(" : "PRAGMA quick_check(") + std::string(table) + ")").c_str(),
                    &error);
    while (check.ok() && check.step(&error)) {
        const std::string line = check.text(0).value_or(QString()).toStdString();
        // A heading names the file ("*** in database main ***").
        if (!line.starts_with("***")) return line;
    }
    return error.description.empty() ? "no verdict" : error.description;
}

bool readable(Connection& connection, const char* table) { return tableCheck(connection, table) == "ok"; }

bool stopped(const std::atomic<bool>* stop, StoreError* error) {
    if (!stop || !stop->load()) return false;
    if (error) *error = {"Stopped before the damaged tables were made again", ""};
    return true;
}

bool exists(Connection& connection, const std::string& table) {
    StoreError ignored;
    Statement query(connection, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1", &ignored);
    if (!query.ok()) return false;
    query.bind(1, std::optional<QString>(QString::fromStdString(table)));
    return query.step(&ignored);
}

// Copies the file without the pages no table owns, then says so. A kill
// between the two copies again at the next repair, which costs time only.
bool reclaimPages(Connection& connection, const std::atomic<bool>* stop, StoreError* error) {
    {
        StopWhen copying(connection, stop);
        if (!connection.exec("VACUUM", error)) return false;
    }
    const std::string done = std::string("DELETE FROM note_upkeep WHERE task = '") + kReclaimPagesTask + "'";
    return connection.exec(done.c_str(), error);
}

}  // namespace

bool replaceDerivedTables(Connection& connection, const std::vector<std::string>& damaged, StoreError* error) {
    Transaction transaction(connection, error);
    if (!transaction.ok()) return false;
    // Renamed out of the way, the damaged tables' pages unread; their
    // schema entries go last, when nothing reads them any more. The new
    // tables change the schema's version, so every other connection reads
    // it anew before it writes again: none writes into the pages left.
    std::string gone;
    for (const std::string& name : damaged) {
        if (!exists(connection, name)) continue;
        const std::string aside = name + "_damaged";
        gone += (gone.empty() ? "'" : ", '") + aside + "'";
        if (!connection.exec(("ALTER TABLE " + name + " RENAME TO " + aside).c_str(), error)) return false;
    }
    for (const Derived& table : kDerived)
        for (const std::string& name : damaged)
            if (name == table.name && !connection.exec(table.create, error)) return false;
    const std::string reclaim = std::string("INSERT OR REPLACE INTO note_upkeep(task, after_row) VALUES('") +
                                kReclaimPagesTask + "', 0)";
    if (!connection.exec("INSERT OR IGNORE INTO note_search_pending(row) SELECT row FROM note", error) ||
        !connection.exec(reclaim.c_str(), error))
        return false;
    if (!gone.empty()) {
        const std::string forget = "PRAGMA writable_schema=ON; DELETE FROM sqlite_schema WHERE tbl_name IN (" + gone +
                                   "); PRAGMA writable_schema=OFF;";
        if (!connection.exec(forget.c_str(), error)) return false;
    }
    return transaction.commit(error);
}

bool repairLeftUnfinished(Connection& connection) {
    StoreError ignored;
    Statement query(connection, "SELECT 1 FROM note_upkeep WHERE task = ?1", &ignored);
    if (!query.ok()) return false;
    query.bind(1, std::optional<QString>(QString::fromLatin1(kReclaimPagesTask)));
    return query.step(&ignored);
}

bool notesReadWhole(Connection& connection, StoreError* error, const std::atomic<bool>* stop) {
    StopWhen reading(connection, stop);
    for (const char* table : kNoteTables) {
        const std::string verdict = tableCheck(connection, table, true);
        if (verdict == "ok") continue;
        if (error)
            *error = {"The notes' own table " + std::string(table) + " is damaged: " + verdict,
                      "{path = \"" + connection.path() + "\"}", StoreFault::Damaged};
        return false;
    }
    return true;
}

std::vector<std::string> remakeDamagedDerivedTables(const std::string& path, StoreError* error,
                                                    const std::atomic<bool>* stop, const FileId* expected) {
    OpenRule how;
    how.expected = expected;
    how.prepare = false;
    std::vector<std::string> damaged;
    {
        std::unique_ptr<Connection> connection = openStoreAt(path, how, nullptr, error);
        if (!connection) return {};
        const bool unfinished = repairLeftUnfinished(*connection);
        {
            StopWhen reading(*connection, stop);
            for (const Derived& table : kDerived)
                if (!readable(*connection, table.name)) damaged.push_back(table.name);
        }
        // A check cut short says nothing.
        if (stopped(stop, error)) return {};
        if (damaged.empty()) {
            if (unfinished) reclaimPages(*connection, stop, error);
            return {};
        }
        if (!notesReadWhole(*connection, error, stop)) return {};
        if (!replaceDerivedTables(*connection, damaged, error)) return {};
    }
    // A new connection reads the schema as it is now.
    std::unique_ptr<Connection> connection = openStoreAt(path, how, nullptr, error);
    if (!connection) return {};
    {
        // Folded here, off the thread that asked, not at its next search
        // (seconds on a large store); what is left waits for that.
        StopWhen folding(*connection, stop);
        StoreError later;
        refreshSearchCopies(*connection, &later);
    }
    StoreError later;
    reclaimPages(*connection, stop, &later);
    return damaged;
}

}  // namespace store_detail
