#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "highlight/engine/grammar_model.h"
#include "highlight/engine/state_matcher.h"

// Rules left out along a run within one line. A rule that failed at p along
// a run (skippable_run in pattern_rewrite.h) fails at a later p' in the
// same state where its literals stand and the run's atom takes every byte
// from p + their length up to p' + their length, and the byte at p' when
// there are none; only ASCII bytes count, so every place is a character's
// start. Each record is checked as p' moves on, each byte once.
class skip_records {
public:
    // A line starts with no records; with `allowed` false it makes none.
    // The shared records are dropped when the line's first one is made.
    void start_line(const char* line, size_t length, bool allowed) {
        line_ = line;
        length_ = length;
        allowed_ = allowed;
    }

    // The rules left out at a step at `pos` in `state`. A step in another
    // state ends every record.
    skipped_rules at(const tokenizer_state& state, size_t pos) { return any_ ? leftOut(state, pos) : 0; }

    // After a step at `pos` where no rule matched: records the skippable
    // rules that failed there, so that the step after it, a byte on, may
    // leave them out already; a step that matched moves past the run in
    // most text, and a record would only be made and dropped. Nothing is
    // recorded once a match ran over its limit in the line (`over_limit`),
    // as it may not have failed.
    void record_failures(const tokenizer_state& state, size_t pos, skipped_rules skipped, bool over_limit) {
        if (&state == state_) {
            const auto byte = static_cast<unsigned char>(line_[pos]);
            if (pos + 1 >= length_) return;
            const auto nextByte = static_cast<unsigned char>(line_[pos + 1]);
            if (nextByte >= 0x80 || !table_->next_bytes[byte].test(nextByte)) return;
        }
        recordHere(state, pos, skipped, over_limit);
    }

private:
    struct Record {
        uint32_t rule;
        uint32_t openingLength;
        const char* opening;
        const run_measure* run;
        size_t checkedTo;  // the atom takes every byte from the run's start to here
    };

    // Kept out of the step's own code: few lines ever have a record.
    [[gnu::noinline, gnu::cold]] skipped_rules leftOut(const tokenizer_state& state, size_t pos);
    [[gnu::noinline, gnu::cold]] void recordHere(const tokenizer_state& state, size_t pos, skipped_rules skipped,
                                                 bool over_limit);

    const char* line_ = nullptr;
    size_t length_ = 0;
    bool allowed_ = true;
    // The state records_ and table_ are for; none at a line's start, so
    // that its first record drops those of the line before.
    const tokenizer_state* state_ = nullptr;
    const skip_rule_table* table_ = nullptr;
    bool any_ = false;  // records_ holds records of this line
    // Shared by every line's records and reused, so a line allocates
    // nothing: lines are tokenized one at a time, on one thread.
    static inline std::vector<Record> records_;
};
