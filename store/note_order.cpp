#include "store/note_order.h"

#include <algorithm>

namespace store_detail {
namespace {

using Row = NoteOrder::Row;

// Newest first, an absent date last (SQLite's NULL is the least).
std::optional<bool> newerDate(double a, double b) {
    const bool aAbsent = std::isnan(a), bAbsent = std::isnan(b);
    if (aAbsent || bAbsent) return aAbsent == bAbsent ? std::nullopt : std::optional<bool>(bAbsent);
    if (a == b) return std::nullopt;
    return a > b;
}

// Whether `a` comes before `b` in the order; nothing when only the id,
// which the rows do not hold, tells them apart.
std::optional<bool> comesBefore(const Row& a, const Row& b) {
    if (a.pinned != b.pinned) return a.pinned > b.pinned;
    if (const std::optional<bool> newer = newerDate(a.modifiedAt, b.modifiedAt)) return newer;
    return newerDate(a.createdAt, b.createdAt);
}

// Where `row` goes among the sorted `rows`; nothing when a row ties with it.
std::optional<size_t> placeOf(const std::vector<Row>& rows, const Row& row) {
    size_t at = 0;
    for (const Row& other : rows) {
        const std::optional<bool> first = comesBefore(other, row);
        if (!first) return std::nullopt;
        if (*first) ++at;
    }
    return at;
}

}  // namespace

bool NoteOrder::follow(unsigned before, unsigned after, const std::vector<Row>& written, std::vector<Move>* moves) {
    const bool complete = version_ == before;
    if (!complete && (!slicing || slicing->version != before)) return false;
    // Part of a walk: the rows walked are the groups above the one being
    // read and, in it, the dates from `before` up; a row placed further
    // down is found by the slices still to come.
    const auto walked = [&](const Row& row) {
        if (complete) return true;
        if (!slicing->pinned) return row.pinned >= slicing->below;
        return row.pinned > *slicing->pinned || (row.pinned == *slicing->pinned && row.modifiedAt >= slicing->before);
    };
    const auto walkAnew = [&] {
        if (complete)
            version_.reset();
        else
            restart();
        return false;
    };
    const bool dated =
        std::all_of(written.begin(), written.end(), [](const Row& row) { return !std::isnan(row.modifiedAt); });
    // (Between parts a group is never left among its undated notes.)
    if (!dated || (!complete && slicing->pinned && slicing->undated)) return walkAnew();
    for (const Row& row : written) {
        Move move;
        const auto old = std::find_if(rows_.begin(), rows_.end(), [&](const Row& held) { return held.row == row.row; });
        if (old != rows_.end()) {
            move.from = static_cast<size_t>(old - rows_.begin());
            rows_.erase(old);
        }
        if (walked(row)) {
            const std::optional<size_t> at = placeOf(rows_, row);
            if (!at) return walkAnew();
            move.to = *at;
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(*at), row);
        }
        // Texts are known up to the first row that moved.
        textsUpTo = std::min({textsUpTo, move.from, move.to});
        if (moves) moves->push_back(move);
    }
    if (complete)
        version_ = after;
    else
        slicing->version = after;
    return true;
}

}  // namespace store_detail
