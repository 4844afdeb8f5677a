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
        bool pinned = false;
    };

    // The rows when they were read at `version`, else null.
    const std::vector<Row>* rowsAt(unsigned version) const {
        return version_ == version ? &rows_ : nullptr;
    }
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
