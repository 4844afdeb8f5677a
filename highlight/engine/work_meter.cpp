/*
 * Prices a line's matches in retries and caps how far each may run. start_line hooks the meter
 * into calls_, whose callback asks for a match's limit once it passes the first rung; that limit
 * comes from the budget left at the step's start and the weight of the text ahead.
 */
#include "highlight/engine/work_meter.h"

#include <algorithm>
#include <cstring>

// With first 100 and most 1000 the rungs are 100, 400, 1000; a first at or above most leaves the
// single rung most.
void work_ladder_rungs(unsigned long first, unsigned long most, std::vector<unsigned long>& rungs) {
    rungs.clear();
    for (unsigned long rung = first;; rung *= 4) {
        rungs.push_back(rung < most ? rung : most);
        if (rung >= most) break;
    }
}

// With rungs 100, 400, 1000 and 50 bytes, ending on the second rung costs 150 + 150 = 300; running
// over the third costs 150 + 450 + 1050 = 1650.
unsigned long work_ladder_charge(const std::vector<unsigned long>& rungs, size_t ended, bool over, size_t passed) {
    const auto bytes = static_cast<unsigned long>(passed);
    unsigned long charged = 0;
    for (size_t j = 0; j < ended; ++j) charged += rungs[j] + bytes;
    if (over) {
        charged += rungs[ended] + bytes;
    } else if (ended > 0) {
        charged += rungs[ended - 1] + bytes;
    }
    return charged;
}

void work_meter::start_line(const char* line, size_t length) {
    line_ = line;
    length_ = length;
    if (limits_.retries_per_byte == 0) return;
    calls_.first_rung = limits_.cheap_retries;
    calls_.limit_for = &work_meter::retryLimitFor;
    calls_.limit_context = this;
}

void work_meter::add_counts(tokenizer_counts& counts) const {
    counts.match_steps += steps_;
    counts.over_limit_matches += calls_.over_limit_calls;
    counts.charged_retries += calls_.charged;
}

// Asked only when a match runs past its first rung.
unsigned long work_meter::retryLimitFor(const void* meter, size_t subject) {
    // The meter handed itself over as the context of its own calls.
    auto* self = static_cast<work_meter*>(const_cast<void*>(meter));
    const tokenizer_limits& limits = self->limits_;
    // Unsigned, so no step may begin once the charge has passed line_retries.
    const unsigned long left = limits.line_retries - self->stepCharged_;
    const unsigned long own = retry_limit_for_subject(subject, limits.retries_per_byte, limits.min_retries);
    // stepWeight also stores calls_.weight for this match's charge.
    return std::max(limits.cheap_retries, std::min(own, left / self->stepWeight() + 1));
}

unsigned long work_meter::weightFrom(size_t pos) {
    if (!wideCounted_) {
        wideCounted_ = true;
        countWideBytes();
    }
    if (wideAfter_.empty()) return 1;
    const size_t left = length_ - pos;
    const size_t wide = wideAfter_[pos];
    // Rounds to nearest: 5 wide bytes of 10 give 1 + 20 / 10 = 3. Here pos must be before the
    // line's end, since left divides.
    return 1 + (3 * wide + left / 2) / left;
}

void work_meter::countWideBytes() {
    // The vector is shared, so an earlier line's counts may still be in it.
    wideAfter_.clear();
    // Most lines are ASCII alone: eight bytes at a time tell so.
    size_t i = 0;
    for (; i + 8 <= length_; i += 8) {
        uint64_t word;
        std::memcpy(&word, line_ + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
    }
    while (i < length_ && static_cast<unsigned char>(line_[i]) < 0x80) ++i;
    if (i == length_) return;
    wideAfter_.resize(length_ + 1);
    wideAfter_[length_] = 0;
    // Backwards, each entry builds on the next: one ASCII byte then two wide ones give 2, 2, 1, 0.
    for (size_t j = length_; j-- > 0;) {
        wideAfter_[j] = wideAfter_[j + 1] + (static_cast<unsigned char>(line_[j]) >= 0x80 ? 1 : 0);
    }
}
