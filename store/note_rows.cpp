#include "store/note_rows.h"

#include "store/body_chunks.h"
#include "store/note_order.h"
#include "store/note_text_cache.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace store_detail {

std::optional<unsigned> dataVersion(Connection& connection) {
    unsigned version = 0;
    if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

namespace {

// The list's order from the covering index alone: no note's row is read.
constexpr const char* kSelectOrder =
    "SELECT row, revision, pinned, created_at, modified_at FROM note"
    " ORDER BY pinned DESC, modified_at DESC, created_at DESC, id DESC, row DESC";
// The same with the texts, for a first fetch, which lacks them all. Of the
// body only its list lines (computed here for rows written before they were
// kept): the rest is read when something asks for it.
constexpr const char* kSelectOrderAndTexts =
    "SELECT row, revision, pinned, created_at, modified_at,"
    " id, title, coalesce(lines, quill_body_lines(body)), language FROM note"
    " ORDER BY pinned DESC, modified_at DESC, created_at DESC, id DESC, row DESC";
constexpr const char* kSelectTexts =
    "SELECT id, title, coalesce(lines, quill_body_lines(body)), language FROM note WHERE row = ?1";
// Any read: the transaction's view of the file is fixed from here on.
constexpr const char* kStartReading = "SELECT 1 FROM note LIMIT 1";

// Fixes the transaction's view of the file with a first read.
bool startReading(Connection& connection, StoreError* error) {
    Statement start(connection, kStartReading, error);
    return start.ok() && stepAll(start, [] {}, error);
}

NoteBody bodyFault(NoteTextCache& cache, std::int64_t row, std::optional<QByteArray> lines) {
    if (!lines) return NoteBody();
    return NoteBody::fault(cache.reader(), row, std::move(*lines));
}

// Hands each row of the order to the sink as a note, its texts from the
// cache or, for a row the cache lacks at this revision, read now. Without a
// sink it only brings the cache up to date.
class NoteMaker {
public:
    NoteMaker(Connection& connection, NoteTextCache& cache, NoteSink* sink, StoreError* error)
        : cache_(cache), sink_(sink), textsOfRow_(connection, kSelectTexts, error) {}
    bool ok() const { return textsOfRow_.ok(); }

    // `texts` null: looked up (and read when missing).
    bool make(const NoteOrder::Row& row, const NoteTextCache::Texts* texts, StoreError* error) {
        if (!texts) texts = cache_.find(row.row, row.revision);
        if (sink_ && sink_->takeHeld(row.row, row.revision)) return true;
        if (!texts && !(texts = read(row, error))) return false;
        if (sink_)
            sink_->take(row.row, row.revision,
                        Note{texts->id(), texts->title(), texts->body, texts->language(),
                             NoteOrder::toDate(row.createdAt), NoteOrder::toDate(row.modifiedAt), row.pinned != 0});
        return true;
    }

private:
    const NoteTextCache::Texts* read(const NoteOrder::Row& row, StoreError* error) {
        textsOfRow_.reset();
        textsOfRow_.bind(1, row.row);
        if (!textsOfRow_.step(error)) {
            // In one read transaction, a row the list's index names and the
            // table lacks is damage, never a passing fault.
            if (error && error->description.empty()) {
                error->description = "The list of notes names row " + std::to_string(row.row) +
                                     ", which the note store does not hold.";
                error->fault = StoreFault::Damaged;
            }
            return nullptr;
        }
        return cache_.store(row.row, row.revision,
                            {textsOfRow_.text(0), textsOfRow_.text(1), bodyFault(cache_, row.row, textsOfRow_.bytes(2)),
                             cache_.shared(textsOfRow_.text(3))});
    }

    NoteTextCache& cache_;
    NoteSink* sink_;
    Statement textsOfRow_;
};

NoteOrder::Row orderRow(const Statement& query) {
    return {query.integer(0), query.integer(1), NoteOrder::fromDate(query.real(3)), NoteOrder::fromDate(query.real(4)),
            query.integer(2)};
}

// A fetch when given a sink; else the order and texts a fetch reuses
// brought up to date, when they are not.
bool readNotes(Connection& connection, NoteTextCache& cache, const QString& searchText, NoteSink* sink,
               StoreError* error, const SearchOverrides* overrides = nullptr) {
    const bool filtered = !searchText.isEmpty();
    ReadTransaction transaction(connection, error);
    if (!transaction.ok()) return false;
    MatchingRows matching(searchText);
    if (filtered) {
        if (!matching.read(connection, overrides, error)) return false;
    } else if (!startReading(connection, error)) {
        return false;
    }
    NoteOrder& order = cache.order();
    const std::optional<unsigned> version = dataVersion(connection);
    const std::vector<NoteOrder::Row>* known = version ? order.rowsAt(*version) : nullptr;
    if (!sink && known) return true;
    if (!filtered) cache.beginSweep();
    if (sink) sink->expect(filtered ? matching.count() : order.size());
    NoteMaker maker(connection, cache, sink, error);
    if (!maker.ok()) return false;
    StoreError makeError;
    if (known) {
        for (const NoteOrder::Row& row : *known) {
            if (filtered && !matching.has(row.row)) continue;
            if (!maker.make(row, nullptr, &makeError)) break;
        }
    } else {
        // Texts come with the order only when the cache has none to give.
        const bool withTexts = !filtered && cache.empty();
        Statement query(connection, withTexts ? kSelectOrderAndTexts : kSelectOrder, error);
        if (!query.ok()) return false;
        std::vector<NoteOrder::Row>& rows = order.restart();
        const bool walked = stepAll(query, [&] {
            const NoteOrder::Row row = orderRow(query);
            rows.push_back(row);
            if (!makeError.description.empty() || (filtered && !matching.has(row.row))) return;
            const NoteTextCache::Texts* texts = nullptr;
            if (withTexts)
                texts = cache.store(row.row, row.revision,
                                    {query.text(5), query.text(6), bodyFault(cache, row.row, query.bytes(7)),
                                     cache.shared(query.text(8))});
            maker.make(row, texts, &makeError);
        }, error);
        if (!walked) return false;
        if (version && makeError.description.empty()) order.complete(*version);
    }
    if (!makeError.description.empty()) {
        if (error) *error = makeError;
        return false;
    }
    if (!filtered) cache.endSweep();
    return true;
}

}  // namespace

bool selectNotes(Connection& connection, NoteTextCache& cache, const QString& searchText, NoteSink& sink,
                 StoreError* error, const SearchOverrides* overrides) {
    return readNotes(connection, cache, searchText, &sink, error, overrides);
}

bool prepareNotes(Connection& connection, NoteTextCache& cache, StoreError* error) {
    return readNotes(connection, cache, QString(), nullptr, error);
}

namespace {

// The order read at `version` within the caller's read transaction.
bool walkOrderAt(Connection& connection, unsigned version, NoteOrder& order, StoreError* error) {
    Statement query(connection, kSelectOrder, error);
    if (!query.ok()) return false;
    std::vector<NoteOrder::Row>& rows = order.restart();
    if (!stepAll(query, [&] { rows.push_back(orderRow(query)); }, error)) return false;
    order.complete(version);
    return true;
}

// The order's slices: the notes pinned alike (the pinned groups from the
// top), in each the dated ones from the newest, then the undated ones. Each
// reads the index in its order, as the whole walk does.
constexpr const char* kNextPinnedGroup = "SELECT pinned FROM note WHERE pinned < ?1 ORDER BY pinned DESC LIMIT 1";
constexpr const char* kDatedInGroup =
    "SELECT row, revision, pinned, created_at, modified_at FROM note WHERE pinned = ?1 AND modified_at < ?2"
    " ORDER BY pinned DESC, modified_at DESC, created_at DESC, id DESC, row DESC";
constexpr const char* kUndatedInGroup =
    "SELECT row, revision, pinned, created_at, modified_at FROM note WHERE pinned = ?1 AND modified_at IS NULL"
    " ORDER BY pinned DESC, modified_at DESC, created_at DESC, id DESC, row DESC";
constexpr const char* kCountNotes = "SELECT count(*) FROM note";
// A row of the order costs about a sixteenth of a note's texts to read.
constexpr size_t kOrderRowsPerTextRow = 16;

// Steps `query` to its end, or, once `rows` rows are taken, to the end of
// the run modified at the same time as the last one: whether it ended.
std::optional<bool> takeSlice(Statement& query, std::vector<NoteOrder::Row>& into, size_t rows, double* last,
                              StoreError* error) {
    StoreError failure;
    size_t taken = 0;
    while (query.step(&failure)) {
        const NoteOrder::Row row = orderRow(query);
        if (taken >= rows && row.modifiedAt != *last) return false;
        into.push_back(row);
        *last = row.modifiedAt;
        ++taken;
    }
    if (failure.description.empty()) return true;
    if (error) *error = failure;
    return std::nullopt;
}

// One slice of a walk of the order, `rows` rows (more where a run of notes
// modified at the same time goes on), in the caller's read transaction at
// `version`: whether the walk is complete. A walk begun at another version
// starts again. Values a slice cannot place (a date or pin that is not a
// number) leave the count short: the order is then walked whole.
std::optional<bool> walkOrderSlice(Connection& connection, unsigned version, NoteOrder& order, size_t rows,
                                   StoreError* error) {
    if (!order.slicing || order.slicing->version != version) {
        order.restart();
        order.slicing.emplace();
        order.slicing->version = version;
    }
    NoteOrder::Slice& slice = *order.slicing;
    std::vector<NoteOrder::Row>& walked = order.sliced();
    const size_t goal = walked.size() + std::max<size_t>(rows, 1);
    StoreError failure;
    while (walked.size() < goal) {
        if (!slice.pinned) {
            Statement next(connection, kNextPinnedGroup, error);
            if (!next.ok()) return std::nullopt;
            next.bind(1, slice.below);
            if (next.step(&failure)) {
                slice.pinned = next.integer(0);
                slice.before = std::numeric_limits<double>::infinity();
                slice.undated = false;
                continue;
            }
            if (!failure.description.empty()) break;
            Statement count(connection, kCountNotes, error);
            if (!count.ok() || !count.step(error)) return std::nullopt;
            if (static_cast<size_t>(count.integer(0)) != walked.size()) {
                if (!walkOrderAt(connection, version, order, error)) return std::nullopt;
            }
            order.complete(version);
            return true;
        }
        if (!slice.undated) {
            Statement dated(connection, kDatedInGroup, error);
            if (!dated.ok()) return std::nullopt;
            dated.bind(1, *slice.pinned);
            dated.bind(2, std::optional<double>(slice.before));
            double last = std::numeric_limits<double>::quiet_NaN();
            const std::optional<bool> ended = takeSlice(dated, walked, goal - walked.size(), &last, error);
            if (!ended) return std::nullopt;
            if (!*ended) {
                slice.before = last;
                break;
            }
            slice.undated = true;
        }
        Statement undated(connection, kUndatedInGroup, error);
        if (!undated.ok()) return std::nullopt;
        undated.bind(1, *slice.pinned);
        if (!stepAll(undated, [&] { walked.push_back(orderRow(undated)); }, error)) return std::nullopt;
        slice.below = *slice.pinned;
        slice.pinned.reset();
    }
    if (!failure.description.empty()) {
        if (error) *error = failure;
        return std::nullopt;
    }
    return false;
}

// Fixes the caller's read transaction's view with a first read: the data
// version of that state.
std::optional<unsigned> startReadingAt(Connection& connection, StoreError* error) {
    if (!startReading(connection, error)) return std::nullopt;
    return dataVersion(connection);
}

// The order at the state the caller's read transaction reads, or, when it
// is not known, the next slice of its walk (about `rows` rows) read instead.
struct OrderAtRead {
    const std::vector<NoteOrder::Row>* known = nullptr;  // null: a slice was read
    bool walked = false;                                 // that slice ended the walk
    unsigned version = 0;
};
std::optional<OrderAtRead> orderAtRead(Connection& connection, NoteOrder& order, size_t rows, StoreError* error) {
    const std::optional<unsigned> version = startReadingAt(connection, error);
    if (!version) return std::nullopt;
    OrderAtRead at{order.rowsAt(*version), false, *version};
    if (at.known) return at;
    const std::optional<bool> walked = walkOrderSlice(connection, *version, order, rows, error);
    if (!walked) return std::nullopt;
    at.walked = *walked;
    return at;
}

}  // namespace

std::optional<bool> prepareNotesPart(Connection& connection, NoteTextCache& cache, size_t rows, StoreError* error,
                                     NoteSink* sink) {
    ReadTransaction transaction(connection, error);
    if (!transaction.ok()) return std::nullopt;
    NoteOrder& order = cache.order();
    // The order alone makes the parts before the texts: its walk is the
    // largest step, a slice per part.
    const std::optional<OrderAtRead> at = orderAtRead(connection, order, rows * kOrderRowsPerTextRow, error);
    if (!at) return std::nullopt;
    if (!at->known) return at->walked && order.size() == 0;
    const std::vector<NoteOrder::Row>* known = at->known;
    // The order is of the state this transaction reads, so each text read
    // now belongs to the revision it names.
    NoteMaker maker(connection, cache, sink, error);
    if (!maker.ok()) return std::nullopt;
    size_t made = 0;
    for (; order.textsUpTo < known->size() && made < rows; ++order.textsUpTo) {
        const NoteOrder::Row& row = (*known)[order.textsUpTo];
        if (sink ? sink->takeHeld(row.row, row.revision) : cache.find(row.row, row.revision) != nullptr) continue;
        if (!maker.make(row, nullptr, error)) return std::nullopt;
        ++made;
    }
    return order.textsUpTo == known->size();
}

PartsListing::PartsListing(const QString& searchText, SearchOverrides overrides) : overrides(std::move(overrides)) {
    if (!searchText.isEmpty()) matching.emplace(searchText);
}

void PartsListing::restart(unsigned at) {
    version = at;
    next = 0;
    matched = false;
    if (matching) matching->restart();
}

std::optional<bool> listNotesPart(Connection& connection, NoteTextCache& cache, PartsListing& listing, size_t rows,
                                  NoteSink& sink, StoreError* error) {
    ReadTransaction transaction(connection, error);
    if (!transaction.ok()) return std::nullopt;
    const std::optional<OrderAtRead> at = orderAtRead(connection, cache.order(), rows, error);
    if (!at) return std::nullopt;
    const std::vector<NoteOrder::Row>* known = at->known;
    if (!known) {
        listing.version.reset();
        return false;
    }
    MatchingRows* matching = listing.matching ? &*listing.matching : nullptr;
    if (listing.version != at->version) {
        // Rows listed at another state may have moved or gone since.
        listing.restart(at->version);
        if (!matching) cache.beginSweep();
        sink.expect(matching ? 0 : known->size());
    }
    if (matching && !listing.matched) {
        // A search's pass over the folded copies, a slice per part, as long
        // as a slice of notes listed.
        const std::optional<bool> read = matching->readPart(connection, rows, error);
        if (!read) return std::nullopt;
        if (!*read) return false;
        if (!matching->readPending(connection, error)) return std::nullopt;
        matching->apply(listing.overrides);
        listing.matched = true;
        return false;
    }
    NoteMaker maker(connection, cache, &sink, error);
    if (!maker.ok()) return std::nullopt;
    // A search passes over the rows it leaves out at the pace of the
    // order's walk.
    const size_t most = std::max<size_t>(rows, 1);
    size_t made = 0, passed = 0;
    for (; listing.next < known->size() && made < most && passed < most * kOrderRowsPerTextRow; ++listing.next) {
        const NoteOrder::Row& row = (*known)[listing.next];
        if (matching && !matching->has(row.row)) {
            ++passed;
            continue;
        }
        if (!maker.make(row, nullptr, error)) return std::nullopt;
        ++made;
    }
    if (listing.next < known->size()) return false;
    if (!matching) cache.endSweep();
    return true;
}

std::optional<bool> prepareOrderPart(Connection& connection, NoteTextCache& cache, size_t rows, StoreError* error) {
    ReadTransaction transaction(connection, error);
    const std::optional<unsigned> version = transaction.ok() ? startReadingAt(connection, error) : std::nullopt;
    if (!version) return std::nullopt;
    if (cache.order().rowsAt(*version)) return true;
    return walkOrderSlice(connection, *version, cache.order(), rows, error);
}

bool walkOrder(Connection& connection, NoteOrder& order, StoreError* error) {
    ReadTransaction transaction(connection, error);
    const std::optional<unsigned> version = transaction.ok() ? startReadingAt(connection, error) : std::nullopt;
    return version && walkOrderAt(connection, *version, order, error);
}

bool selectIds(Connection& connection, QSet<QString>* ids, StoreError* error) {
    Statement query(connection, "SELECT id FROM note WHERE id IS NOT NULL", error);
    if (!query.ok()) return false;
    return stepAll(query, [&] { ids->insert(*query.text(0)); }, error);
}

}  // namespace store_detail
