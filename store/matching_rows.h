#pragma once
#include "store/store_error.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace store_detail {

class Connection;

// Whether a row matches a search, decided by the caller (rows whose text
// it holds unsaved).
using SearchOverrides = std::unordered_map<std::int64_t, bool>;

// The rows whose folded title or body contains a search's folded text, read
// in the caller's read transaction: in one pass, or a slice of the folded
// copies at a time and the notes still to fold after.
class MatchingRows {
public:
    explicit MatchingRows(const QString& searchText);

    // Every row at once: the folded copies, the notes still to fold, then
    // `overrides`.
    bool read(Connection& connection, const SearchOverrides* overrides, StoreError* error);
    // The next `rows` folded copies by row number: whether they are all
    // read (nothing when the file could not be).
    std::optional<bool> readPart(Connection& connection, size_t rows, StoreError* error);
    // The notes whose folded copies are still to be written, tested as they
    // are; last, as their copies are out of date.
    bool readPending(Connection& connection, StoreError* error);
    void apply(const SearchOverrides& overrides);
    // Whether `title` or `body` holds the search.
    bool matches(const std::optional<QString>& title, const std::optional<QString>& body) const;
    void set(std::int64_t row, bool match);
    // Read anew from the first row.
    void restart();

    bool has(std::int64_t row) const {
        return row >= 0 && static_cast<size_t>(row) < rows_.size() && rows_[static_cast<size_t>(row)];
    }
    size_t count() const { return count_; }
    // The last row readPart() read.
    std::int64_t readUpTo() const { return readUpTo_; }

private:
    QByteArray folded_;
    std::vector<bool> rows_;
    size_t count_ = 0;
    std::int64_t readUpTo_ = 0;
};

}  // namespace store_detail
