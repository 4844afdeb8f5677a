#include "store/note_schema.h"

#include "store/body_lines.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

#include <string>

namespace store_detail {
namespace {

// Folded copies of title and body live in a table of their own, so that a
// search reads only them and a plain fetch never reads them. The body comes
// last in its row: the columns before it read without touching its pages;
// `lines` are the body's two list lines (packBodyLines), so that a fetch
// needs no body. The order index carries what a refetch reads, so that it
// reads the index alone. `revision` rises with every update (see
// NoteTextCache). note_search_pending lists the notes whose folded copies
// are out of date: an edit lists its note instead of folding the whole text
// again; the copies are brought up to date before the next search and when
// saves pause. note_chunk holds long bodies in pieces (body_chunks.h); their
// note.body is NULL.
constexpr const char* kCreateSchema = R"sql(
CREATE TABLE note(
  row INTEGER PRIMARY KEY AUTOINCREMENT,
  revision INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  created_at REAL,
  modified_at REAL,
  id TEXT,
  language TEXT,
  title TEXT,
  lines TEXT,
  body TEXT);
CREATE INDEX note_order ON note(pinned DESC, modified_at DESC, created_at DESC, id DESC, row DESC, revision);
CREATE INDEX note_id ON note(id);
CREATE TABLE note_search(
  row INTEGER PRIMARY KEY REFERENCES note(row) ON DELETE CASCADE,
  title TEXT,
  body TEXT);
CREATE TABLE note_search_pending(
  row INTEGER PRIMARY KEY REFERENCES note(row) ON DELETE CASCADE);
CREATE TABLE note_upkeep(
  task TEXT PRIMARY KEY,
  after_row INTEGER NOT NULL);
)sql";

// Created with the rest, and added to files of version 2. A keystroke finds
// its chunk from the index of lengths alone, never reading the chunks'
// pages.
constexpr const char* kCreateChunks = R"sql(
CREATE TABLE note_chunk(
  row INTEGER NOT NULL REFERENCES note(row) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  units INTEGER NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY(row, seq));
CREATE INDEX note_chunk_units ON note_chunk(row, seq, units);
)sql";

// From version 1: the same, `lines` coming after the body (a fetch
// computes the lines of rows that lack them until the upkeep fills them).
constexpr const char* kMigrateFrom1 = R"sql(
ALTER TABLE note ADD COLUMN lines TEXT;
CREATE TABLE note_search_pending(
  row INTEGER PRIMARY KEY REFERENCES note(row) ON DELETE CASCADE);
PRAGMA user_version=2;
)sql";

// From versions 1 to 3: notes of the same date keep one order (a restored
// note, which gets a new row, too); the list lines of rows older than them
// are filled and the search copies folded again (full case folding) in the
// background (store_upkeep.h).
constexpr const char* kMigrateTo4 = R"sql(
DROP INDEX note_order;
CREATE INDEX note_order ON note(pinned DESC, modified_at DESC, created_at DESC, id DESC, row DESC, revision);
CREATE TABLE note_upkeep(
  task TEXT PRIMARY KEY,
  after_row INTEGER NOT NULL);
INSERT INTO note_upkeep(task, after_row) VALUES('lines', 0), ('fold', 0);
PRAGMA user_version=4;
)sql";

struct FileState {
    int applicationId = 0;
    int version = 0;
    int objects = 0;  // entries of sqlite_schema
};

StoreError notANoteStore(const Connection& connection, const std::string& why) {
    return {"The file is not a Quillarium note store (" + why + ") and was left unchanged.",
            "{path = \"" + connection.path() + "\"}", StoreFault::NotANoteStore};
}

bool readState(Connection& connection, FileState* state, StoreError* error) {
    Statement query(connection,
                    "SELECT (SELECT application_id FROM pragma_application_id),"
                    " (SELECT user_version FROM pragma_user_version),"
                    " (SELECT count(*) FROM sqlite_schema)",
                    error);
    if (!query.ok() || !query.step(error)) {
        // Garbage over the file's first page reads the same as another
        // kind of file: told as damage, which the window offers to keep aside.
        if (error->fault == StoreFault::NotADatabase)
            *error = {"the file does not read as an SQLite database: its first page is damaged, or it holds "
                      "something else",
                      "{path = \"" + connection.path() + "\"}", StoreFault::NotADatabase, error->code,
                      error->systemErrno};
        return false;
    }
    state->applicationId = static_cast<int>(query.integer(0));
    state->version = static_cast<int>(query.integer(1));
    state->objects = static_cast<int>(query.integer(2));
    return true;
}

// Brings a file of an older version up to date, in one transaction, so a
// program that starts at the same moment finds it either old or new.
bool migrate(Connection& connection, StoreError* error) {
    Transaction transaction(connection, error);
    if (!transaction.ok()) return false;
    FileState state;
    if (!readState(connection, &state, error)) return false;
    if (state.version == 1 && !connection.exec(kMigrateFrom1, error)) return false;
    if (state.version <= 2 && !(connection.exec(kCreateChunks, error) && connection.exec("PRAGMA user_version=3", error)))
        return false;
    if (state.version <= 3 && !connection.exec(kMigrateTo4, error)) return false;
    return transaction.commit(error);
}

// Large pages keep nearly every body inside its row's page, which a read
// then uses in place instead of assembling it from overflow pages.
bool setPageSize(Connection& connection, StoreError* error) { return connection.exec("PRAGMA page_size=65536", error); }

bool writeSchema(Connection& connection, StoreError* error) {
    const std::string stamp = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                              "; PRAGMA user_version=" + std::to_string(kNoteSchemaVersion) + ";";
    return connection.exec(kCreateSchema, error) && connection.exec(kCreateChunks, error) &&
           connection.exec(stamp.c_str(), error);
}

// Checks what the file holds; creates the schema in a new file. Runs inside
// BEGIN IMMEDIATE so two programs starting at once cannot both create it.
bool checkOrCreate(Connection& connection, StoreError* error) {
    // Only reads until the file is known to be new or ours.
    FileState state;
    if (!readState(connection, &state, error)) return false;
    if (state.applicationId == 0 && state.objects == 0 && state.version == 0) {
        if (!setPageSize(connection, error)) return false;
        Transaction transaction(connection, error);
        if (!transaction.ok()) return false;
        if (!readState(connection, &state, error)) return false;
        if (state.applicationId == 0 && state.objects == 0 && state.version == 0)
            return writeSchema(connection, error) && transaction.commit(error);
    }
    if (state.applicationId != kApplicationId) {
        *error = notANoteStore(connection, "unknown application id");
        return false;
    }
    if (state.version > kNoteSchemaVersion) {
        *error = {"The note store was written by a newer version of Quillarium (schema " +
                      std::to_string(state.version) + ", this version reads up to " +
                      std::to_string(kNoteSchemaVersion) + ") and was left unchanged.",
                  "{path = \"" + connection.path() + "\"}", StoreFault::NotANoteStore};
        return false;
    }
    if (state.version < 1) {
        *error = notANoteStore(connection, "no schema version");
        return false;
    }
    if (state.version < kNoteSchemaVersion) return migrate(connection, error);
    return true;
}

}  // namespace

// In WAL mode NORMAL loses no commit to a crash of the program, only (at
// worst the last ones) to one of the system, and spares a flush per
// keystroke. The log is cut back to kWalKeptBytes by the commit that starts
// it over. Its copying back into the file is the container's
// LogCheckpointer's, which takes the place of SQLite's automatic checkpoint
// and empties it after typing stops.
bool applyLogRules(Connection& connection, StoreError* error) {
    const std::string sql =
        "PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=" + std::to_string(kWalKeptBytes) + ";";
    return connection.exec(sql.c_str(), error);
}

bool createNoteSchema(Connection& empty, StoreError* error) {
    if (!setPageSize(empty, error)) return false;
    Transaction transaction(empty, error);
    return transaction.ok() && writeSchema(empty, error) && transaction.commit(error);
}

bool prepareNoteStore(Connection& connection, StoreError* error) {
    StoreError ignored;
    if (!error) error = &ignored;
    if (!checkOrCreate(connection, error)) return false;
    Statement journal(connection, "PRAGMA journal_mode=WAL", error);
    if (!journal.ok() || !journal.step(error)) return false;
    if (journal.text(0).value_or(QString()) != QLatin1String("wal")) {
        *error = {"The note store could not be switched to write-ahead logging.",
                  "{path = \"" + connection.path() + "\"}"};
        return false;
    }
    // No mapping of the file: every page a first fetch or a search passes
    // would stay in the program's memory, and reading them costs less than
    // the page faults of a mapping. A save of a long body keeps its pages in
    // memory until the commit rather than writing them to the log twice.
    if (!connection.exec("PRAGMA foreign_keys=ON; PRAGMA mmap_size=0; PRAGMA cache_spill=OFF;", error)) return false;
    if (!applyLogRules(connection, error)) return false;
    if (!registerSearchFunctions(connection.handle()) || !registerBodyLinesFunction(connection.handle())) {
        *error = connection.lastError("register search functions");
        return false;
    }
    return true;
}

}  // namespace store_detail
