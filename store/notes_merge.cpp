#include "store/notes_merge.h"

#include "store/sqlite_db.h"
#include "store/store_fault.h"

#include <QString>

namespace store_detail {
namespace {

// The whole text of a row of `kept` (c) or of this file (m), chunks and all.
#define KEPT_CHUNKS "(SELECT group_concat(text, '') FROM (SELECT text FROM kept.note_chunk WHERE row = c.row ORDER BY seq))"
#define MAIN_CHUNKS "(SELECT group_concat(text, '') FROM (SELECT text FROM main.note_chunk WHERE row = m.row ORDER BY seq))"
#define TEXT_DIFFERS "(c.title IS NOT m.title OR c.body IS NOT m.body OR " KEPT_CHUNKS " IS NOT " MAIN_CHUNKS ")"
#define ANY_DIFFERS                                                                                     \
    "(c.pinned IS NOT m.pinned OR c.created_at IS NOT m.created_at OR c.modified_at IS NOT m.modified_at " \
    "OR c.language IS NOT m.language OR " TEXT_DIFFERS ")"
// The first row of an id in each file.
#define FIRST_ROWS                                                                             \
    "FROM kept.note c JOIN main.note m "                                                        \
    "ON m.row = (SELECT row FROM main.note WHERE id = c.id ORDER BY row LIMIT 1) "             \
    "WHERE c.row = (SELECT row FROM kept.note WHERE id = c.id ORDER BY row LIMIT 1) "
// Past every row of either file: the rows of `kept` may be taken here too.
#define NEW_ROW                                                                                           \
    "c.row + (SELECT max(coalesce((SELECT seq FROM main.sqlite_sequence WHERE name = 'note'), 0), "     \
    "coalesce((SELECT max(row) FROM main.note), 0), coalesce((SELECT max(row) FROM kept.note), 0)))"

// Moves every row here past every row of `kept` (and of this file), so that
// the notes of `kept` can come over under the rows they have there: the
// window that made `kept` goes on with the rows and revisions it holds.
// Foreign keys are checked at the commit, once parents and children moved.
constexpr const char* kMakeRoom =
    "PRAGMA defer_foreign_keys = ON;"
    "CREATE TEMP TABLE merge_shift AS SELECT max("
    "coalesce((SELECT max(row) FROM kept.note), 0), coalesce((SELECT seq FROM kept.sqlite_sequence WHERE name = 'note'), 0),"
    "coalesce((SELECT max(row) FROM main.note), 0), coalesce((SELECT seq FROM main.sqlite_sequence WHERE name = 'note'), 0)"
    ") AS k;"
    "UPDATE main.note_chunk SET row = row + (SELECT k FROM temp.merge_shift);"
    "UPDATE main.note_search SET row = row + (SELECT k FROM temp.merge_shift);"
    "UPDATE main.note_search_pending SET row = row + (SELECT k FROM temp.merge_shift);"
    "UPDATE main.note SET row = row + (SELECT k FROM temp.merge_shift), revision = revision + 1;"
    "DROP TABLE temp.merge_shift;";

// A note here that holds what row c of `kept` holds, looked up by the
// list's index (pinned, modified_at, created_at, id): a merge repeated
// after a kill finds what the first one brought.
#define HELD_HERE(fields)                                                                                     \
    "EXISTS (SELECT 1 FROM main.note o WHERE o.pinned IN (0, 1) AND o.modified_at IS c.modified_at "       \
    "AND o.created_at IS c.created_at AND " fields " AND o.title IS c.title AND o.body IS c.body "           \
    "AND (c.body IS NOT NULL OR " KEPT_CHUNKS " IS "                                                          \
    "(SELECT group_concat(text, '') FROM (SELECT text FROM main.note_chunk WHERE row = o.row ORDER BY seq))))"
// The same note, or its text brought over as a note of its own.
#define SAME_HELD_HERE HELD_HERE("o.id IS c.id AND o.pinned = c.pinned AND o.language IS c.language")
#define TEXT_HELD_HERE HELD_HERE("o.id IS NOT c.id")

// Where both files hold a note (the first row of its id in each), the one
// here moves to the row it has in `kept`, past which the rows here moved
// (kMakeRoom): the window that made `kept` goes on with the rows it holds.
// It keeps the revision the window read, unless it stays as it is here,
// later and otherwise: then the window reads it anew.
constexpr const char* kTakeSharedRows =
    "CREATE TEMP TABLE merge_moves(old INTEGER PRIMARY KEY, new INTEGER NOT NULL, revision INTEGER NOT NULL);"
    "INSERT INTO temp.merge_moves(old, new, revision) SELECT m.row, c.row, "
    "CASE WHEN coalesce(c.modified_at, -1e308) < coalesce(m.modified_at, -1e308) AND " ANY_DIFFERS
    " THEN max(c.revision, m.revision) + 1 ELSE c.revision END " FIRST_ROWS ";"
    "UPDATE main.note_chunk SET row = (SELECT new FROM temp.merge_moves WHERE old = row) "
    "WHERE row IN (SELECT old FROM temp.merge_moves);"
    "UPDATE main.note_search SET row = (SELECT new FROM temp.merge_moves WHERE old = row) "
    "WHERE row IN (SELECT old FROM temp.merge_moves);"
    "UPDATE main.note_search_pending SET row = (SELECT new FROM temp.merge_moves WHERE old = row) "
    "WHERE row IN (SELECT old FROM temp.merge_moves);"
    "UPDATE main.note SET revision = (SELECT revision FROM temp.merge_moves WHERE old = row), "
    "row = (SELECT new FROM temp.merge_moves WHERE old = row) WHERE row IN (SELECT old FROM temp.merge_moves);"
    "DROP TABLE temp.merge_moves;";

// Which notes of `kept` come over, and the row each takes here. For an id
// both hold, the first rows are compared field by field: a title,
// language or pin changed without a new modified_at is a change too. The
// note of `kept` is taken when it was modified as late or later; where this
// file's is later but its text differs, the text of `kept` comes over as a
// note of its own (a new id), as a kept change older than the stored note
// does, so that neither side's words are lost. Anything else (an id this
// file lacks, no id, a second row of one id) is added under its own row
// moved past every row used here, unless a note here holds it already.
constexpr const char* kChooseRows =
    "CREATE TEMP TABLE merge_rows(old INTEGER PRIMARY KEY, new INTEGER NOT NULL, updated INTEGER NOT NULL, id TEXT);"
    "INSERT INTO temp.merge_rows(old, new, updated, id) SELECT c.row, m.row, 1, NULL " FIRST_ROWS
    "AND coalesce(c.modified_at, -1e308) >= coalesce(m.modified_at, -1e308) AND " ANY_DIFFERS ";"
    "INSERT INTO temp.merge_rows(old, new, updated, id) SELECT c.row, " NEW_ROW ", 0, "
    "upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-' || "
    "substr('89AB', 1 + abs(random() % 4), 1) || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6))) "
    // Looked up only for those: a CASE keeps the order.
    FIRST_ROWS "AND CASE WHEN coalesce(c.modified_at, -1e308) < coalesce(m.modified_at, -1e308) AND " TEXT_DIFFERS
    " THEN NOT " TEXT_HELD_HERE " ELSE 0 END;"
    "INSERT INTO temp.merge_rows(old, new, updated, id) SELECT c.row, "
    "CASE WHEN NOT EXISTS (SELECT 1 FROM main.note WHERE row = c.row) AND (SELECT keep FROM temp.merge_keep_rows) "
    "THEN c.row ELSE " NEW_ROW " END, 0, NULL FROM kept.note c "
    "WHERE (c.id IS NULL OR c.row <> (SELECT row FROM kept.note WHERE id = c.id ORDER BY row LIMIT 1) "
    "OR NOT EXISTS (SELECT 1 FROM main.note WHERE id = c.id)) AND NOT " SAME_HELD_HERE ";";

// A later revision tells other processes that a row they read changed.
constexpr const char* kBringNotes = R"sql(
UPDATE main.note AS m SET revision = CASE WHEN (SELECT keep FROM temp.merge_keep_rows) THEN c.revision
    ELSE m.revision + 1 END, pinned = c.pinned, created_at = c.created_at,
    modified_at = c.modified_at, id = c.id, language = c.language, title = c.title, lines = c.lines, body = c.body
  FROM temp.merge_rows r JOIN kept.note c ON c.row = r.old WHERE r.updated AND m.row = r.new;
DELETE FROM main.note_chunk WHERE row IN (SELECT new FROM temp.merge_rows WHERE updated);
DELETE FROM main.note_search WHERE row IN (SELECT new FROM temp.merge_rows WHERE updated);
DELETE FROM main.note_search_pending WHERE row IN (SELECT new FROM temp.merge_rows WHERE updated);
INSERT INTO main.note(row, revision, pinned, created_at, modified_at, id, language, title, lines, body)
  SELECT r.new, CASE WHEN r.new = r.old THEN c.revision ELSE 0 END, c.pinned, c.created_at, c.modified_at, coalesce(r.id, c.id), c.language, c.title, c.lines, c.body
  FROM temp.merge_rows r JOIN kept.note c ON c.row = r.old WHERE NOT r.updated ORDER BY r.new;
INSERT INTO main.note_chunk(row, seq, units, text)
  SELECT r.new, k.seq, k.units, k.text FROM temp.merge_rows r JOIN kept.note_chunk k ON k.row = r.old;
INSERT INTO main.note_search(row, title, body)
  SELECT r.new, s.title, s.body FROM temp.merge_rows r JOIN kept.note_search s ON s.row = r.old;
INSERT OR IGNORE INTO main.note_search_pending(row)
  SELECT r.new FROM temp.merge_rows r
  WHERE r.old IN (SELECT row FROM kept.note_search_pending) OR r.old NOT IN (SELECT row FROM kept.note_search)
     OR r.old > coalesce((SELECT after_row FROM kept.note_upkeep WHERE task = 'fold'), 9e18);
)sql";

// Notes of `kept` that are not here as they were or newer: by id, else (no
// id, a second row of one id) by the row they were given; and rows brought
// that read otherwise here in any field.
constexpr const char* kMissing =
    "SELECT (SELECT count(*) FROM kept.note c "
    "        WHERE NOT EXISTS (SELECT 1 FROM main.note m WHERE m.id = c.id "
    "                            AND coalesce(m.modified_at, -1e308) >= coalesce(c.modified_at, -1e308)) "
    "          AND NOT EXISTS (SELECT 1 FROM temp.merge_rows r JOIN main.note m ON m.row = r.new "
    "                          WHERE r.old = c.row AND NOT r.updated) AND NOT " SAME_HELD_HERE ") "
    "     + (SELECT count(*) FROM temp.merge_rows r JOIN kept.note c ON c.row = r.old JOIN main.note m ON m.row = r.new "
    "        WHERE coalesce(r.id, c.id) IS NOT m.id OR " ANY_DIFFERS ")";

// Detaches `kept` and drops the table of rows, whatever happened between.
class Attached {
public:
    Attached(Connection& connection, const std::string& path, StoreError* error) : connection_(connection) {
        Statement attach(connection_, "ATTACH ?1 AS kept", error);
        if (!attach.ok()) return;
        attach.bind(1, std::optional<QString>(QString::fromStdString(path)));
        ok_ = attach.run(error);
    }
    ~Attached() {
        connection_.exec("DROP TABLE IF EXISTS temp.merge_rows; DROP TABLE IF EXISTS temp.merge_keep_rows; "
                         "DROP TABLE IF EXISTS temp.merge_moves;", nullptr);
        if (ok_) connection_.exec("DETACH kept", nullptr);
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    bool ok() const { return ok_; }

private:
    Connection& connection_;
    bool ok_ = false;
};

std::int64_t countOf(Connection& connection, const char* sql, StoreError* error) {
    Statement select(connection, sql, error);
    if (!select.ok() || !select.step(error)) return -1;
    return select.integer(0);
}

}  // namespace

MergeOutcome mergeNotesFrom(Connection& into, const std::string& from, MergeCount* count, StoreError* error,
                            Rows rows, const std::atomic<bool>* stop) {
    Attached kept(into, from, error);
    if (!kept.ok()) return MergeOutcome::NotDone;
    StopWhen stopped(into, stop);
    {
        Transaction transaction(into, error);
        const bool keep = rows == Rows::KeepThose;
        const std::int64_t shared =
            transaction.ok() ? countOf(into, "SELECT count(*) FROM kept.note c WHERE EXISTS "
                                             "(SELECT 1 FROM main.note m WHERE m.id = c.id)", error)
                             : -1;
        if (shared < 0 || (keep && !into.exec(kMakeRoom, error)) ||
            !into.exec(keep ? "CREATE TEMP TABLE merge_keep_rows AS SELECT 1 AS keep"
                            : "CREATE TEMP TABLE merge_keep_rows AS SELECT 0 AS keep",
                       error) ||
            (keep && !into.exec(kTakeSharedRows, error)) || !into.exec(kChooseRows, error) || !into.exec(kBringNotes, error))
            return MergeOutcome::NotDone;
        const std::int64_t updated = countOf(into, "SELECT count(*) FROM temp.merge_rows WHERE updated", error);
        const std::int64_t all = countOf(into, "SELECT count(*) FROM temp.merge_rows", error);
        if (updated < 0 || all < 0 || !transaction.commit(error)) return MergeOutcome::NotDone;
        if (count) *count = {static_cast<int>(all - updated), static_cast<int>(updated), static_cast<int>(shared)};
    }
    const std::int64_t missing = countOf(into, kMissing, error);
    if (missing == 0) return MergeOutcome::Done;
    if (missing > 0 && error)
        *error = {std::to_string(missing) + " notes did not read back from the note store after they were brought in",
                  "{path = \"" + into.path() + "\"}", StoreFault::Other};
    return MergeOutcome::NotReadBack;
}

}  // namespace store_detail
