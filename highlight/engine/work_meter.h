#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/simple_rule.h"
#include "highlight/engine/state_matcher.h"

// What one line's work is charged, in retries, and when the charge stops
// the line: the same text is charged the same on every machine. The rule,
// the ladder's two functions first and the rest in the class:
// - a rule match runs on the ladder of match_call_limits (regex_layer.h),
//   each rung four times the last, from limits.cheap_retries up to the
//   match's own limit: retries_per_byte for each byte from its position to
//   the line's end (at least min_retries), and none past what was left of
//   line_retries when the step began, divided by the weight; it is charged
//   work_ladder_charge, by the weight;
// - a run the library passes without counting (a run of any character to
//   the line's end, a possessive run of one class) is charged the bytes it
//   passes, by the weight;
// - every step is charged step_retries besides its matches;
// - the weight is 1 over ASCII, up to 4 as the share of bytes beyond ASCII
//   from the step's position to the line's end grows (rounded);
// - the line stops after a step once over_limit_matches matches ran over
//   their limit, or the charge passes line_retries.
// With retries_per_byte 0 nothing stops a line and matches run under the
// library's own limit.
// The rungs of a match's ladder: `first`, four times that and so on, the
// last one `most`.
void work_ladder_rungs(unsigned long first, unsigned long most, std::vector<unsigned long>& rungs);

// What a match whose runs went up the ladder to rungs[ended] is charged,
// before the weight, its subject `passed` bytes long: as if every rung had
// been run from the first. A run over its limit made exactly that many
// retries; the run that ends made more than the limit before it, which is
// what it is charged (nothing when the first rung was enough). Every run of
// a match that did not end in its first run passes the text forward, to the
// line's end at worst, before it gives up or is run again; no retry shows
// that work, so each such run is charged the bytes too. A library error
// other than running over ends the ladder on its rung and is charged as a
// match that ended there; it is no over-limit match.
unsigned long work_ladder_charge(const std::vector<unsigned long>& rungs, size_t ended, bool over, size_t passed);

class work_meter {
public:
    explicit work_meter(const tokenizer_limits& limits) : limits_(limits) {}
    work_meter(const work_meter&) = delete;
    work_meter& operator=(const work_meter&) = delete;

    void start_line(const char* line, size_t length);

    // Before the step's matches, at `pos`.
    void start_step(size_t pos) {
        ++steps_;
        stepCharged_ = calls_.charged;
        stepPos_ = pos;
    }

    // Given to every rule match of the line: the matches charge it.
    match_call_limits* calls() { return &calls_; }

    // The runs the library passes without counting (pattern_rewrite.h):
    // each rule tried at `pos` (those before `tried`, less the ones left
    // out) whose run can start there is charged what the run passes: a run
    // of any character the rest of the line, a possessive run of one class
    // the characters it takes.
    void charge_scans(const tokenizer_state& state, size_t pos, uint32_t tried, skipped_rules skipped) {
        if (&state != scanState_) {
            scanState_ = &state;
            scanTable_ = &scan_rules_of(state);
        }
        const auto first = static_cast<unsigned char>(line_[pos]);
        if (!scanTable_->any.test(first)) return;
        const std::vector<run_rule>& scans = scanTable_->by_byte[first];
        // Rules that open with the same run measure the same text.
        const run_measure* measured = nullptr;
        size_t measuredFrom = 0;
        size_t measuredLength = 0;
        for (const run_rule& scan : scans) {
            if (scan.rule >= tried) break;
            if (rule_skipped(skipped, scan.rule)) continue;
            const size_t opening = scan.opening_length;
            if (opening > 1 && (opening > length_ - pos || std::memcmp(line_ + pos, scan.opening, opening) != 0)) {
                continue;
            }
            if (scan.run == nullptr) {
                chargeScan(length_ - pos);
                continue;
            }
            if (scan.run != measured || pos + opening != measuredFrom) {
                measured = scan.run;
                measuredFrom = pos + opening;
                measuredLength = run_measure_length(*measured, line_, length_, measuredFrom);
            }
            chargeScan(measuredLength);
        }
    }

    // After the step's matches and scans; whether the line stops here.
    bool end_step() {
        calls_.charged += limits_.step_retries;
        return limits_.retries_per_byte != 0 &&
               (calls_.over_limit_calls >= limits_.over_limit_matches || calls_.charged > limits_.line_retries);
    }

    // Whether a match in the line has run over its limit.
    bool any_over_limit() const { return calls_.over_limit_calls != 0; }

    void add_counts(tokenizer_counts& counts) const;

private:
    void chargeScan(size_t bytes) { calls_.charged += stepWeight() * bytes; }

    static unsigned long retryLimitFor(const void* meter, size_t subject);

    // The step's weight, worked out only when something is charged: every
    // charge of a match asks retryLimitFor first, so most lines never count
    // their bytes beyond ASCII at all.
    unsigned long stepWeight() {
        if (weightPos_ != stepPos_) {
            weightPos_ = stepPos_;
            calls_.weight = weightFrom(stepPos_);
        }
        return calls_.weight;
    }

    [[gnu::noinline]] unsigned long weightFrom(size_t pos);
    void countWideBytes();

    const tokenizer_limits& limits_;
    match_call_limits calls_;
    const char* line_ = nullptr;
    size_t length_ = 0;
    unsigned long stepCharged_ = 0;  // the line's charge when the step began
    size_t stepPos_ = 0;
    size_t weightPos_ = SIZE_MAX;  // the position calls_.weight is for
    unsigned long steps_ = 0;
    bool wideCounted_ = false;  // wideAfter_ holds this line's counts
    const tokenizer_state* scanState_ = nullptr;  // the state scanTable_ is for
    const scan_rule_table* scanTable_ = nullptr;
    // For each position, the bytes beyond ASCII from it to the line's end;
    // empty on a line of ASCII alone. Shared by every meter and reused
    // between lines, so a line allocates nothing: lines are tokenized one
    // at a time, on one thread, and a meter lives for one line.
    static inline std::vector<uint32_t> wideAfter_;
};
