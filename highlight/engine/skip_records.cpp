/*
 * Carries failed matches forward along a run, so that a rule is not tried again where it must fail
 * again. recordHere notes the failures of one step; leftOut, at later steps in that state, extends
 * each note over the bytes between and returns the surviving rules as bits.
 */
#include "highlight/engine/skip_records.h"

#include <cstring>

#include "highlight/engine/simple_rule.h"

skipped_rules skip_records::leftOut(const tokenizer_state& state, size_t pos) {
    if (&state != state_) {
        records_.clear();
        any_ = false;
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line_);
    skipped_rules skipped = 0;
    size_t kept = 0;
    for (Record record : records_) {
        // With a two-byte opening at pos 7 the run must be taken up to 9; with none, up to 8, so
        // that the byte at 7 counts too.
        const size_t need = pos + record.openingLength + (record.openingLength == 0 ? 1 : 0);
        if (need > length_) continue;
        while (record.checkedTo < need && bytes[record.checkedTo] < 0x80 &&
               record.run->takes.test(bytes[record.checkedTo])) {
            ++record.checkedTo;
        }
        if (record.checkedTo < need) continue;  // the run ended: no later place either
        // Kept even where the literals do not stand here, as they may at a later place.
        records_[kept++] = record;
        if (record.openingLength == 0 || std::memcmp(line_ + pos, record.opening, record.openingLength) == 0) {
            skipped |= skipped_rules{1} << record.rule;
        }
    }
    records_.resize(kept);
    any_ = kept != 0;
    return skipped;
}

void skip_records::recordHere(const tokenizer_state& state, size_t pos, skipped_rules skipped, bool over_limit) {
    if (!allowed_ || over_limit) return;
    if (&state != state_) {
        state_ = &state;
        table_ = &skip_rules_of(state);
        records_.clear();
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line_);
    const size_t next = pos + 1;
    if (next >= length_) return;
    for (const run_rule& rule : table_->by_byte[bytes[pos]]) {
        // A rule left out still has its record; another would duplicate it.
        if (rule_skipped(skipped, rule.rule)) continue;
        // There the literals stand again, or the run's atom takes the byte.
        const bool again = rule.opening_length != 0 ? line_[next] == rule.opening[0]
                                                    : bytes[next] < 0x80 && rule.run->takes.test(bytes[next]);
        if (!again) continue;
        const size_t from = pos + rule.opening_length;
        if (from >= length_ || bytes[from] >= 0x80 || !rule.run->takes.test(bytes[from])) continue;
        // The bound on `from` above keeps this comparison inside the line; by_byte has already
        // matched the first byte.
        if (rule.opening_length > 1 && std::memcmp(line_ + pos, rule.opening, rule.opening_length) != 0) continue;
        records_.push_back(Record{rule.rule, rule.opening_length, rule.opening, rule.run, from});
        any_ = true;
    }
}
