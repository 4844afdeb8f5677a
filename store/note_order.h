#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace store_detail {

// The notes in the list's order as the last walk of the order index read
// them, with the fields that walk gives. The walk costs as much as the rest
// of a fetch together, so a fetch reuses it while the file is unchanged:
// `version` is the store's data version, which any change made through any
// connection (this process's own saves included) moves on.
class NoteOrder {
public:
    struct Row {
        std::int64_t row = 0;
        std::int64_t revision = 0;
        // NaN for an absent date: SQLite cannot hold a NaN, so none is real.
        double createdAt = 0;
        double modifiedAt = 0;
        std::int64_t pinned = 0;  // the group: pinned notes first
    };

    // The rows when they were read at `version`, else null.
    const std::vector<Row>* rowsAt(unsigned version) const {
        return version_ == version ? &rows_ : nullptr;
    }
    // A commit through this connection moved the file from `before` to
    // `after`, updating `written` (each row as it stands now) and nothing
    // else: the order, complete or walked in slices at `before`, takes them
    // where they stand now and holds for `after`, so a keystroke does not
    // have the next fetch walk it all again. Each row's index before and
    // after lands in `moves` (npos: not among the rows). False, the order
    // to be walked anew, when a row cannot be placed for sure: a key only
    // the id tells apart, an absent date.
    static constexpr size_t npos = static_cast<size_t>(-1);
    struct Move {
        size_t from = npos, to = npos;
    };
    bool follow(unsigned before, unsigned after, const std::vector<Row>& written, std::vector<Move>* moves);

    // How many rows the last walk gave (a hint for the next one).
    size_t size() const { return rows_.size(); }
    // The rows of the last complete walk.
    const std::vector<Row>& rows() const { return rows_; }
    // An empty list to fill from a new walk (its memory reused); it counts
    // for nothing until complete().
    std::vector<Row>& restart() {
        rows_.clear();
        version_.reset();
        slicing.reset();
        textsUpTo = 0;
        return rows_;
    }
    void complete(unsigned version) {
        version_ = version;
        slicing.reset();
    }

    // A walk read a slice per read of the file, every slice at one data
    // version: where the next slice begins. The rows so far are in the list
    // (appended to), which counts for nothing until complete().
    struct Slice {
        unsigned version = 0;
        // The group of notes pinned alike being read; none: the next one
        // is below `below`.
        std::optional<std::int64_t> pinned;
        std::int64_t below = std::numeric_limits<std::int64_t>::max();
        // The group's dated notes modified before this are still to read.
        double before = std::numeric_limits<double>::infinity();
        // Its dated notes are read; those without a date come next.
        bool undated = false;
    };
    std::optional<Slice> slicing;
    std::vector<Row>& sliced() { return rows_; }

    static double fromDate(const std::optional<double>& date) {
        return date.value_or(std::numeric_limits<double>::quiet_NaN());
    }
    static std::optional<double> toDate(double value) {
        if (std::isnan(value)) return std::nullopt;
        return value;
    }

    // Rows before this one have their texts in the cache at their revision,
    // and, for a preparation that makes notes, a note in its context (a
    // preparation done a part at a time goes on from here).
    size_t textsUpTo = 0;

private:
    std::vector<Row> rows_;
    std::optional<unsigned> version_;
};

}  // namespace store_detail
