#pragma once
#include "store/matching_rows.h"
#include "store/note.h"
#include "store/store_error.h"

#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace store_detail {

class Connection;
class NoteOrder;
class NoteTextCache;

// Receives the notes of one fetch, in order.
class NoteSink {
public:
    virtual ~NoteSink() = default;
    // About this many notes follow: room can be made for them at once. A
    // fetch done in parts calls it again when it begins again.
    virtual void expect(size_t count) = 0;
    // Whether the sink has the note of `row` at `revision` already; take()
    // then is not called for it, and no note is made.
    virtual bool takeHeld(std::int64_t row, std::int64_t revision) = 0;
    virtual void take(std::int64_t row, std::int64_t revision, Note&& note) = 0;
};


// One read of the matching notes, pinned first, then newest modifiedAt;
// `sink` receives each row number with its note.
bool selectNotes(Connection& connection, NoteTextCache& cache, const QString& searchText, NoteSink& sink,
                 StoreError* error, const SearchOverrides* overrides = nullptr);

// Reads what changed since the last fetch (the order, changed notes' texts)
// without making notes, so that the next fetch need not; nothing when
// nothing changed.
bool prepareNotes(Connection& connection, NoteTextCache& cache, StoreError* error);
// The same a part at a time, each in a read of its own: the order first
// (a slice of its walk, 16 × `rows` rows, per part), then the texts of at most `rows` rows the cache lacks per call. Whether
// the cache is up to date (nothing when the file could not be read); a
// change of the file between parts starts again from the order. With a
// sink, the rows it does not hold (takeHeld) are handed to it as notes
// too, at most `rows` of them per call.
std::optional<bool> prepareNotesPart(Connection& connection, NoteTextCache& cache, size_t rows, StoreError* error,
                                     NoteSink* sink = nullptr);

// The list's order alone brought up to date, when it is not, a slice of
// its walk (about `rows` rows) per call, each a read of its own: whether it
// is (nothing when the file could not be read). The fetch after it need not
// walk it then.
std::optional<bool> prepareOrderPart(Connection& connection, NoteTextCache& cache, size_t rows, StoreError* error);

// Where a fetch done a part at a time stands: the state of the file its
// rows were listed at, and the next row of the order; for a search, its
// matches so far.
struct PartsListing {
    // `searchText` empty: every note.
    explicit PartsListing(const QString& searchText = {}, SearchOverrides overrides = {});
    // From the first part again, at `at`.
    void restart(unsigned at);
    std::optional<unsigned> version;
    size_t next = 0;
    std::optional<MatchingRows> matching;  // a search's
    bool matched = false;                  // every row is known to match or not
    SearchOverrides overrides;
};
// One part of that fetch, in a read of its own: the order first, a slice
// of its walk per part (about `rows` rows); for a search, `rows` folded
// copies per part; then at most `rows` notes handed to `sink` in order. A
// listing begun at another state of the file begins again: the sink is
// told by expect(), and the cache's sweep starts anew. Whether every note
// is listed (nothing when the file could not be read).
std::optional<bool> listNotesPart(Connection& connection, NoteTextCache& cache, PartsListing& listing, size_t rows,
                                  NoteSink& sink, StoreError* error);

// The list's order read on `connection` into `order`, at its data version:
// a fetch through that connection takes it as read while nothing changed.
// For a connection not yet in use, on the thread that made it.
bool walkOrder(Connection& connection, NoteOrder& order, StoreError* error);

bool selectIds(Connection& connection, QSet<QString>* ids, StoreError* error);

// The data version of the state being read; moves on with every change of
// the file by any connection, this one's commits included. Valid once the
// transaction has read.
std::optional<unsigned> dataVersion(Connection& connection);

}  // namespace store_detail
