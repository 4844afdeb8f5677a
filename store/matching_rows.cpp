#include "store/matching_rows.h"

#include "store/body_chunks.h"
#include "store/search_fold.h"
#include "store/sqlite_db.h"

namespace store_detail {
namespace {

// One pass over the folded copies finds the matching rows; the order then
// comes from the index, so no sort copies them. The body first: most notes
// have no title, and a broad search then decides most rows in one test.
constexpr const char* kSelectMatching =
    "SELECT row FROM note_search WHERE quill_contains(body, ?1) OR quill_contains(title, ?1)";
// The same a slice of rows at a time, each row with whether it matches.
constexpr const char* kSelectMatchingPart =
    "SELECT row, quill_contains(body, ?1) OR quill_contains(title, ?1) FROM note_search WHERE row > ?2"
    " ORDER BY row LIMIT ?3";
// Notes whose folded copies are still to be written: tested as they are.
constexpr const char* kSelectPending =
    "SELECT p.row, n.title, n.body FROM note_search_pending p JOIN note n ON n.row = p.row";

}  // namespace

MatchingRows::MatchingRows(const QString& searchText) : folded_(foldForSearch(searchText)) {}

bool MatchingRows::read(Connection& connection, const SearchOverrides* overrides, StoreError* error) {
    Statement query(connection, kSelectMatching, error);
    if (!query.ok()) return false;
    query.bind(1, folded_);
    if (!stepAll(query, [&] { set(query.integer(0), true); }, error)) return false;
    if (!readPending(connection, error)) return false;
    if (overrides) apply(*overrides);
    return true;
}

std::optional<bool> MatchingRows::readPart(Connection& connection, size_t rows, StoreError* error) {
    Statement query(connection, kSelectMatchingPart, error);
    if (!query.ok()) return std::nullopt;
    query.bind(1, folded_);
    query.bind(2, readUpTo_);
    query.bind(3, static_cast<std::int64_t>(std::max<size_t>(rows, 1)));
    size_t read = 0;
    const bool walked = stepAll(query, [&] {
        readUpTo_ = query.integer(0);
        set(readUpTo_, query.integer(1) != 0);
        ++read;
    }, error);
    if (!walked) return std::nullopt;
    return read < std::max<size_t>(rows, 1);
}

bool MatchingRows::readPending(Connection& connection, StoreError* error) {
    Statement pending(connection, kSelectPending, error);
    if (!pending.ok()) return false;
    StoreError chunkError;
    const bool walked = stepAll(pending, [&] {
        std::optional<QString> body = pending.text(2);
        if (!body && !readChunksForSearch(connection, pending.integer(0), &body, &chunkError)) return;
        set(pending.integer(0), matches(pending.text(1), body));
    }, error);
    if (!walked) return false;
    if (!chunkError.description.empty()) {
        if (error) *error = chunkError;
        return false;
    }
    return true;
}

void MatchingRows::apply(const SearchOverrides& overrides) {
    for (const auto& [row, match] : overrides) set(row, match);
}

bool MatchingRows::matches(const std::optional<QString>& title, const std::optional<QString>& body) const {
    const auto contains = [&](const std::optional<QString>& text) {
        return text && QByteArrayView(foldForSearch(*text)).contains(folded_);
    };
    return contains(body) || contains(title);
}

void MatchingRows::set(std::int64_t row, bool match) {
    if (row < 0 || has(row) == match) return;
    const auto at = static_cast<size_t>(row);
    if (at >= rows_.size()) rows_.resize(at + 1 + at / 2);
    rows_[at] = match;
    match ? ++count_ : --count_;
}

void MatchingRows::restart() {
    rows_.clear();
    count_ = 0;
    readUpTo_ = 0;
}

}  // namespace store_detail
