/*
 * Brings the note_search table in line with the notes listed in note_search_pending, working in
 * rounds. A round folds the listed texts inside a read transaction, then stores them in a separate
 * write transaction. The revision read with each text ties the two halves together: a row is
 * written and taken off the list only while its note still has that revision.
 */
#include "store/search_copies.h"

#include "store/body_chunks.h"
#include "store/note_writer.h"
#include "store/sqlite_db.h"

#include <cstdint>
#include <vector>

namespace store_detail {
namespace {

struct Pending {
    std::int64_t row;
    std::int64_t revision;
    FoldedTexts folded;
};

bool readPending(Connection& connection, std::vector<Pending>* pending, StoreError* error) {
    // One transaction spans the query and the chunk reads, so a body read in pieces belongs to the
    // revision read beside it.
    ReadTransaction transaction(connection, error);
    if (!transaction.ok()) return false;
    Statement query(connection,
                    "SELECT p.row, n.revision, n.title, n.body"
                    " FROM note_search_pending p JOIN note n ON n.row = p.row",
                    error);
    if (!query.ok()) return false;
    StoreError stepError;
    while (query.step(&stepError)) {
        std::optional<QString> body = query.text(3);
        if (!body && !readChunksForSearch(connection, query.integer(0), &body, error)) return false;
        pending->push_back({query.integer(0), query.integer(1), foldTexts(query.text(2), body)});
    }
    if (!stepError.description.empty()) {
        if (error) *error = stepError;
        return false;
    }
    return true;
}

bool writePending(Connection& connection, const std::vector<Pending>& pending, StoreError* error) {
    Transaction transaction(connection, error);
    if (!transaction.ok()) return false;
    // A note changed since it was read stays pending, with its newer text.
    Statement write(connection,
                    "INSERT OR REPLACE INTO note_search(row, title, body) SELECT ?1, ?2, ?3"
                    " WHERE EXISTS (SELECT 1 FROM note WHERE row = ?1 AND revision = ?4)",
                    error);
    // Repeats the condition of the insert, so both act or neither does. A note read at revision 4
    // and now at 5 matches neither statement; its pending row stays and the next round reads
    // revision 5.
    Statement done(connection,
                   "DELETE FROM note_search_pending WHERE row = ?1"
                   " AND EXISTS (SELECT 1 FROM note WHERE row = ?1 AND revision = ?2)",
                   error);
    if (!write.ok() || !done.ok()) return false;
    for (const Pending& note : pending) {
        write.reset();
        write.bind(1, note.row);
        note.folded.bind(write, 2);
        write.bind(4, note.revision);
        done.reset();
        done.bind(1, note.row);
        done.bind(2, note.revision);
        // Returning here rolls back the notes already written in this batch, and their pending
        // rows come back with them.
        if (!write.run(error) || !done.run(error)) return false;
    }
    return transaction.commit(error);
}

}  // namespace

bool refreshSearchCopies(Connection& connection, StoreError* error) {
    // A few rounds catch up with a note another process keeps changing;
    // what is left is caught up next time.
    for (int round = 0; round < 3; ++round) {
        std::vector<Pending> pending;
        if (!readPending(connection, &pending, error)) return false;
        if (pending.empty()) return true;
        if (!writePending(connection, pending, error)) return false;
    }
    return true;
}

}  // namespace store_detail
