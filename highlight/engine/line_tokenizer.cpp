#include "highlight/engine/line_tokenizer.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "highlight/engine/simple_rule.h"
#include "highlight/engine/state_matcher.h"
#include "highlight/engine/substituted_patterns.h"
#include "highlight/engine/substitution.h"

namespace {

const char* const rematch = "@rematch";

// Asked several times a step: most tokens are told apart by their first two
// bytes ("@brackets" and the like start with '@' too).
bool isRematch(const char* token) {
    return token != nullptr && token[0] == '@' && token[1] == 'r' && std::strcmp(token, rematch) == 0;
}

const char* withoutAt(const char* name) { return name[0] == '@' ? name + 1 : name; }

// A text and its length, as a case sees its scrutinee.
struct Bytes {
    const char* data;
    size_t length;
};

// Read between every two steps, so it must be cheap: the coarse monotonic
// clock costs a few nanoseconds and ticks every few milliseconds, fine enough
// for a budget of 20 ms.
double monotonicSeconds(const platform::Clock* clock) {
    if (clock != nullptr) return clock->monotonicSeconds();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int64_t nanoseconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The same clock in whole nanoseconds, for the check between steps: no
// floating point there.
int64_t coarseNanoseconds() { return nanoseconds(CLOCK_MONOTONIC_COARSE); }

// The thread's CPU time, read again only once the coarse clock has ticked:
// a read is a system call, and lines of plain text start thousands of times
// a tick. A line's start may thus be placed up to a tick early, which only
// ever stops it sooner.
int64_t threadCpuNanoseconds() {
    thread_local int64_t readAtTick = -1;
    thread_local int64_t cpu = 0;
    const int64_t tick = coarseNanoseconds();
    if (tick != readAtTick) {
        readAtTick = tick;
        cpu = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    }
    return cpu;
}

constexpr int64_t noDeadline = INT64_MAX;

// When a line started now with `budget` seconds would run out if it had the
// core to itself; a budget of days or more never does, and is not read at all.
int64_t coarseDeadline(double budget) {
    if (!(budget < 1e5)) return noDeadline;
    return coarseNanoseconds() + static_cast<int64_t>(budget * 1e9);
}

// Printed once per name for the whole process: the line states come back
// as fresh nodes on every line.
void reportUnknownState(const tokenizer_grammar* grammar, const char* name) {
    static std::set<std::string> reported;
    if (!reported.insert(name).second) return;
    for (uint32_t i = 0; i < grammar->state_count; ++i) {
        std::printf("(INFO) State %i: %s\n", static_cast<int>(i), grammar->states[i].name);
    }
    std::fflush(stdout);
}

class LineRun {
public:
    LineRun(const tokenizer_grammar* grammar, state_stack_node* top, const char* line, size_t length, int traceFlags,
            token_callback callback, void* user, size_t offset, const tokenizer_limits& limits)
        : grammar_(grammar), top_(top), startTop_(top), startSerial_(top->serial), line_(line), length_(length),
          trace_((traceFlags & tokenizer_trace) != 0), callback_(callback), user_(user), offset_(offset),
          limits_(limits) {}

    tokenize_outcome run() {
        started_ = monotonicSeconds(limits_.clock);
        givenClock_ = limits_.clock != nullptr;
        if (!givenClock_) {
            deadline_ = coarseDeadline(limits_.time_budget_seconds);
            if (deadline_ != noDeadline) cpuStarted_ = threadCpuNanoseconds();
        }
        const unsigned long callsBefore = regex_library_calls();
        callsAtClock_ = callsBefore;
        skips_.clear();
        if (limits_.retries_per_byte != 0) {
            work_.first_rung = limits_.cheap_retries;
            work_.limit_for = &LineRun::retryLimitFor;
            work_.limit_context = this;
            countWideBytes();
            wideLine_ = !wideAfter_.empty();
        }
        const tokenize_outcome outcome = runSteps();
        if (limits_.counts != nullptr) {
            limits_.counts->library_calls += regex_library_calls() - callsBefore;
            limits_.counts->match_steps += matchSteps_;
            limits_.counts->over_limit_matches += work_.over_limit_calls;
            limits_.counts->charged_retries += work_.charged;
        }
        return outcome;
    }

    state_stack_node* top() const { return top_; }

    static bool outOfTime(const void* run) {
        const auto* self = static_cast<const LineRun*>(run);
        if (self->limits_.clock == nullptr) return self->pastBudget();
        return monotonicSeconds(self->limits_.clock) - self->started_ >= self->limits_.time_budget_seconds;
    }

private:
    // The budget bounds the work the line does on this thread, not the time
    // other processes hold the core: once the wall clock has passed the
    // budget (the CPU time never runs ahead of it), the thread's CPU time
    // decides.
    bool pastBudget() const {
        if (deadline_ == noDeadline || coarseNanoseconds() < deadline_) return false;
        return threadCpuNanoseconds() - cpuStarted_ >= static_cast<int64_t>(limits_.time_budget_seconds * 1e9);
    }

    tokenize_outcome runSteps() {
        while (pos_ < length_) {
            if (overWorkLimit_) {
                restoreStartStack();
                return tokenize_outcome::over_work_limit;
            }
            if (outOfTime_ || (clockDue() && outOfTime(this))) {
                restoreStartStack();
                return tokenize_outcome::out_of_time;
            }
            step();
        }
        releaseLeftStartNodes();
        return tokenize_outcome::complete;
    }

    // Whether to read the clock before this step. A given clock is read
    // before every step. The system's is read after a step that called the
    // library and before every 32nd step otherwise: a read costs as much as
    // a step of plain text, and steps without a library call are that cheap.
    bool clockDue() {
        if (givenClock_) return true;
        const unsigned long calls = regex_library_calls();
        if (calls != callsAtClock_ || ++stepsSinceClock_ >= 32) {
            callsAtClock_ = calls;
            stepsSinceClock_ = 0;
            return true;
        }
        return false;
    }

    // A match's retry limit: its own, from its subject's length, and none
    // past what was left of the line's budget when the step began: a match
    // that goes over it passes the budget and stops the line.
    static unsigned long retryLimitFor(const void* run, size_t subject) {
        const auto* self = static_cast<const LineRun*>(run);
        const tokenizer_limits& limits = self->limits_;
        const unsigned long left = limits.line_retries - self->stepCharged_;
        const unsigned long own = retry_limit_for_subject(subject, limits.retries_per_byte, limits.min_retries);
        return std::max(limits.cheap_retries, std::min(own, left / self->work_.weight + 1));
    }

    // One step: a rule's match (or the default action) with its cases and,
    // for a group action, its whole group walk.
    void step() {
        traceStackAndPos();
        const tokenizer_state& state = currentState();
        const tokenizer_action* action = &grammar_->default_action;
        size_t length = 1;
        const match_result* match = nullptr;
        int32_t matchedRule = -1;
        ++matchSteps_;
        if (limits_.retries_per_byte != 0) {
            stepCharged_ = work_.charged;
            if (wideLine_) work_.weight = weightFromHere();
        }
        const skipped_rules skipped = anySkips_ ? rulesToSkip(state) : 0;
        if (trace_) {
            // Every attempt is printed, so each rule is tried on its own.
            for (uint32_t i = 0; i < state.rule_count; ++i) {
                if (rule_skipped(skipped, i)) continue;
                const tokenizer_rule& rule = state.rules[i];
                const bool matched = regex_match_into(rule.regex, line_, length_, pos_, match_, &work_);
                const char* written = rule.written != nullptr ? rule.written : rule.source;
                std::printf("Testing pattern %u/%u: %s\n", i + 1, state.rule_count, written);
                if (matched) {
                    matchedRule = static_cast<int32_t>(i);
                    action = &rule.action;
                    length = static_cast<size_t>(match_.length());
                    match = &match_.view;
                    std::printf("Pattern %u/%u succeeded: %s\n", i + 1, state.rule_count, written);
                    std::printf("Matched: %.*s\n", static_cast<int>(length), line_ + pos_);
                    break;
                }
            }
        } else {
            const match_time_check timeCheck{&LineRun::outOfTime, this};
            const int32_t rule =
                limits_.rule_by_rule ? match_first_rule_one_by_one(state, line_, length_, pos_, match_, &work_, skipped)
                                     : match_first_rule(state, line_, length_, pos_, match_, &timeCheck, &work_, skipped);
            if (rule == match_out_of_time) {
                // The step is dropped; run() ends the line here.
                outOfTime_ = true;
                return;
            }
            matchedRule = rule;
            if (rule >= 0) {
                action = &state.rules[rule].action;
                length = static_cast<size_t>(match_.length());
                match = &match_.view;
            }
        }
        if (state.scan_rules != 0) chargeUncountedScans(state, matchedRule, skipped);
        if (matchedRule < 0 && skip_first_byte(state, static_cast<unsigned char>(line_[pos_]))) {
            recordFailures(state, skipped);
        }
        work_.charged += limits_.step_retries;
        if (limits_.retries_per_byte != 0 &&
            (work_.over_limit_calls >= limits_.over_limit_matches || work_.charged > limits_.line_retries)) {
            // Dropped as well: the line stops at this position.
            overWorkLimit_ = true;
            return;
        }
        if (match == nullptr && trace_) {
            std::fflush(stdout);
            std::fputs("NO MATCH, using default action\n", stderr);
        }
        const size_t matchPos = pos_;
        action = chooseCase(action, Bytes{line_ + pos_, length}, match, matchPos, pos_ + length == length_);

        if (action->group_count > 0 && match != nullptr) {
            groupStep(action, match, matchPos);
            return;
        }
        const bool consumes = length > 0 && !isRematch(action->token);
        if (!consumes) {
            if (stalled() || !changesStack(action, match, matchPos)) {
                defaultStep();
                return;
            }
        }
        applyStateChange(action, match, matchPos);
        applyToken(action, length, match, matchPos);
    }

    // The runs the library passes without counting (pattern_rewrite.h): each
    // rule tried here whose run can start here is charged what the run
    // passes: a run of any character the rest of the line, a possessive run
    // of one class the characters it takes.
    void chargeUncountedScans(const tokenizer_state& state, int32_t matchedRule, skipped_rules skipped) {
        if (&state != scanState_) {
            scanState_ = &state;
            scanTable_ = &scan_rules_of(state);
        }
        const auto first = static_cast<unsigned char>(line_[pos_]);
        if (!scanTable_->any.test(first)) return;
        const std::vector<scan_rule>& scans = scanTable_->by_byte[first];
        const uint32_t tried = matchedRule >= 0 ? static_cast<uint32_t>(matchedRule) + 1 : state.rule_count;
        // Rules that open with the same run measure the same text.
        const run_measure* measured = nullptr;
        size_t measuredFrom = 0;
        size_t measuredLength = 0;
        for (const scan_rule& scan : scans) {
            if (scan.rule >= tried) break;
            if (rule_skipped(skipped, scan.rule)) continue;
            const size_t opening = scan.opening_length;
            if (opening > 1 && (opening > length_ - pos_ || std::memcmp(line_ + pos_, scan.opening, opening) != 0)) {
                continue;
            }
            if (scan.run == nullptr) {
                work_.charged += work_.weight * (length_ - pos_);
                continue;
            }
            if (scan.run != measured || pos_ + opening != measuredFrom) {
                measured = scan.run;
                measuredFrom = pos_ + opening;
                measuredLength = run_measure_length(*measured, line_, length_, measuredFrom);
            }
            work_.charged += work_.weight * measuredLength;
        }
    }

    // A rule that failed at p along a run (skippable_run) fails at a later
    // p' in the same state where its literals stand and the run's atom takes
    // every byte from p + their length up to p' + their length, and the byte
    // at p' when there are none; only ASCII bytes count, so every place is
    // a character's start. Checked as p' moves on, each byte once.
    struct SkipRecord {
        uint32_t rule;
        uint32_t openingLength;
        const char* opening;
        const run_measure* run;
        size_t checkedTo;  // the atom takes every byte from the run's start to here
    };

    // Kept out of the step's own code: few lines ever have a record.
    [[gnu::noinline, gnu::cold]] skipped_rules rulesToSkip(const tokenizer_state& state) {
        if (&state != skipState_) {
            skips_.clear();
            anySkips_ = false;
            return 0;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(line_);
        skipped_rules skipped = 0;
        size_t kept = 0;
        for (SkipRecord record : skips_) {
            const size_t need = pos_ + record.openingLength + (record.openingLength == 0 ? 1 : 0);
            if (need > length_) continue;
            while (record.checkedTo < need && bytes[record.checkedTo] < 0x80 &&
                   record.run->takes.test(bytes[record.checkedTo])) {
                ++record.checkedTo;
            }
            if (record.checkedTo < need) continue;  // the run ended: no later place either
            skips_[kept++] = record;
            if (record.openingLength == 0 || std::memcmp(line_ + pos_, record.opening, record.openingLength) == 0) {
                skipped |= skipped_rules{1} << record.rule;
            }
        }
        skips_.resize(kept);
        anySkips_ = kept != 0;
        return skipped;
    }

    // Records the skippable rules that failed at a step where no rule
    // matched, so that the step after it, a byte on, may leave them out
    // already; a step that matched moves past the run in most text, and a
    // record would only be made and dropped. Nothing is recorded once a
    // match ran over its limit in the line, as it may not have failed.
    void recordFailures(const tokenizer_state& state, skipped_rules skipped) {
        if (&state == skipState_) {
            const auto byte = static_cast<unsigned char>(line_[pos_]);
            if (pos_ + 1 >= length_) return;
            const auto nextByte = static_cast<unsigned char>(line_[pos_ + 1]);
            if (nextByte >= 0x80 || !skipTable_->next_bytes[byte].test(nextByte)) return;
        }
        recordFailuresHere(state, skipped);
    }

    [[gnu::noinline, gnu::cold]] void recordFailuresHere(const tokenizer_state& state, skipped_rules skipped) {
        if (!limits_.skip_failed_runs || work_.over_limit_calls != 0) return;
        if (&state != skipState_) {
            skipState_ = &state;
            skipTable_ = &skip_rules_of(state);
            skips_.clear();
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(line_);
        const size_t next = pos_ + 1;
        if (next >= length_) return;
        for (const skip_rule& rule : skipTable_->by_byte[bytes[pos_]]) {
            if (rule_skipped(skipped, rule.rule)) continue;
            // There the literals stand again, or the run's atom takes the byte.
            const bool again = rule.opening_length != 0
                                   ? line_[next] == rule.opening[0]
                                   : bytes[next] < 0x80 && rule.run->takes.test(bytes[next]);
            if (!again) continue;
            const size_t from = pos_ + rule.opening_length;
            if (from >= length_ || bytes[from] >= 0x80 || !rule.run->takes.test(bytes[from])) continue;
            if (rule.opening_length > 1 && std::memcmp(line_ + pos_, rule.opening, rule.opening_length) != 0) continue;
            skips_.push_back(SkipRecord{rule.rule, rule.opening_length, rule.opening, rule.run, from});
            anySkips_ = true;
        }
    }

    // The weight of retries from here to the line's end: 1 over ASCII, up to
    // 4 as the share of bytes beyond ASCII there grows, rounded to the
    // nearest whole number. Such text costs the library about four times
    // as long per retry.
    unsigned long weightFromHere() const {
        const size_t left = length_ - pos_;
        const size_t wide = wideAfter_[pos_];
        return 1 + (3 * wide + left / 2) / left;
    }

    // For each position, the bytes beyond ASCII from it to the line's end;
    // left empty on a line of ASCII alone.
    void countWideBytes() {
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
        for (size_t j = length_; j-- > 0;) {
            wideAfter_[j] = wideAfter_[j + 1] + (static_cast<unsigned char>(line_[j]) >= 0x80 ? 1 : 0);
        }
    }

    void groupStep(const tokenizer_action* action, const match_result* match, size_t matchPos) {
        size_t groupsLength = 0;
        for (uint32_t g = 1; g <= action->group_count; ++g) groupsLength += groupLength(match, g);
        char* before = nullptr;
        if (groupsLength == 0) {
            if (stalled()) {
                defaultStep();
                return;
            }
            before = state_stack_to_string(top_);
        }
        if (trace_) {
            for (int g = 1; g < match->count; ++g) {
                std::printf("Group `%i`: `%.*s`\n", g, static_cast<int>(groupLength(match, g)),
                            match->begin[g] >= 0 ? line_ + matchPos + match->begin[g] : "");
            }
        }
        for (uint32_t g = 0; g < action->group_count && pos_ < length_; ++g) {
            traceStackAndPos();
            const size_t length = groupLength(match, g + 1);
            if (trace_ && g + 1 == action->group_count) std::puts("Finished group matching");
            const tokenizer_action* chosen = chooseCase(&action->group_actions[g], Bytes{line_ + pos_, length}, match,
                                                        matchPos, pos_ + length == length_);
            applyStateChange(chosen, match, matchPos);
            applyToken(chosen, length, match, matchPos);
        }
        if (before != nullptr) {
            char* after = state_stack_to_string(top_);
            const bool unchanged = pos_ == matchPos && std::strcmp(before, after) == 0;
            delete[] before;
            delete[] after;
            if (unchanged) defaultStep();
        } else if (pos_ == matchPos && stalled()) {
            // Groups that matched text but consumed none (@rematch tokens).
            defaultStep();
        }
    }

    // The default action over one byte, in place of a step that would make
    // no progress.
    void defaultStep() {
        const tokenizer_action* action = chooseCase(&grammar_->default_action, Bytes{line_ + pos_, 1}, nullptr, pos_,
                                                    pos_ + 1 == length_);
        applyStateChange(action, nullptr, pos_);
        applyToken(action, 1, nullptr, pos_, /*forceAdvance=*/true);
    }

    bool stalled() {
        if (pos_ != stallPos_) {
            stallPos_ = pos_;
            stallCount_ = 0;
        }
        return ++stallCount_ > limits_.stall_limit;
    }

    static size_t groupLength(const match_result* match, uint32_t group) {
        if (static_cast<int32_t>(group) >= match->count || match->begin[group] < 0) return 0;
        return static_cast<size_t>(match->end[group] - match->begin[group]);
    }

    const tokenizer_state& currentState() {
        if (top_->state_index == state_unresolved) {
            top_->state_index = grammar_find_state(grammar_->states, grammar_->state_count, top_->name);
            if (top_->state_index == state_not_found) reportUnknownState(grammar_, top_->name);
        }
        // A name that names no state reads state 0's rules.
        return grammar_->states[top_->state_index == state_not_found ? 0 : top_->state_index];
    }

    substitution_context context(const match_result* match, size_t matchPos) const {
        return substitution_context{line_ + matchPos, match, top_};
    }

    const tokenizer_action* chooseCase(const tokenizer_action* action, Bytes consumed, const match_result* match,
                                       size_t matchPos, bool atLineEnd) {
        while (action->case_count > 0) {
            const tokenizer_action* chosen = nullptr;
            for (uint32_t i = 0; i < action->case_count && chosen == nullptr; ++i) {
                const tokenizer_case& c = action->cases[i];
                if (caseHolds(c, i, action->case_count, consumed, match, matchPos, atLineEnd) != (c.negate != 0)) {
                    chosen = &c.action;
                }
            }
            if (chosen == nullptr) break;
            action = chosen;
        }
        return action;
    }

    bool caseHolds(const tokenizer_case& c, uint32_t index, uint32_t count, Bytes consumed, const match_result* match,
                   size_t matchPos, bool atLineEnd) {
        Bytes scrutinee{"", 0};
        if (c.selector <= 0) {
            scrutinee = consumed;
        } else if (c.selector < 100) {
            if (match != nullptr && c.selector < match->count && match->begin[c.selector] >= 0) {
                scrutinee = Bytes{line_ + matchPos + match->begin[c.selector],
                                  static_cast<size_t>(match->end[c.selector] - match->begin[c.selector])};
            }
        } else if (c.selector == 100) {
            scrutinee = Bytes{top_->name, std::strlen(top_->name)};
        } else {
            const state_name_piece part = state_name_piece_of(top_, static_cast<uint32_t>(c.selector - 101));
            scrutinee = Bytes{part.data, part.length};
        }
        if (trace_) {
            std::printf("Testing case %u/%u, scrutinee: %*.*s\n", index + 1, count, 0,
                        static_cast<int>(scrutinee.length), scrutinee.data);
        }
        bool holds;
        const piece_case quick = c.regex_needs_substitution && c.predicate == nullptr
                                     ? state_piece_case(c.regex_source, top_, scrutinee.data, scrutinee.length)
                                     : piece_case::ask_library;
        if (c.predicate != nullptr) {
            holds = c.predicate(scrutinee.data, scrutinee.length, atLineEnd);
        } else if (quick != piece_case::ask_library) {
            holds = quick == piece_case::holds;
        } else {
            const regex_handle* pattern = c.regex;
            if (c.regex_needs_substitution) {
                substitute_dollars_into(scratch_, c.regex_source, std::strlen(c.regex_source),
                                        context(match, matchPos), true);
                pattern = substituted_pattern(scratch_);
            }
            if (pattern == nullptr) {
                holds = false;
            } else if (c.regex_needs_substitution) {
                holds = regex_match_into(pattern, scrutinee.data, scrutinee.length, 0, caseMatch_);
            } else {
                holds = match_case_pattern(pattern, c.regex_source, scrutinee.data, scrutinee.length, caseMatch_);
            }
        }
        return holds;
    }

    // Whether the action's state change would leave other names on the stack.
    bool changesStack(const tokenizer_action* action, const match_result* match, size_t matchPos) {
        if (action->switch_to != nullptr) {
            const char* name = withoutAt(action->switch_to);
            substitute_dollars_into(scratch_, name, std::strlen(name), context(match, matchPos), false);
            return std::strcmp(scratch_.c_str(), top_->name) != 0;
        }
        if (action->next == nullptr) return false;
        if (std::strcmp(action->next, "@pop") == 0 || std::strcmp(action->next, "@popall") == 0) {
            return top_->below != nullptr;
        }
        return true;
    }

    void applyStateChange(const tokenizer_action* action, const match_result* match, size_t matchPos) {
        if (action->switch_to != nullptr) {
            char* name = substitutedName(withoutAt(action->switch_to), match, matchPos);
            top_ = state_stack_push(pop(top_), state_unresolved, name, true);
            return;
        }
        if (action->next == nullptr) return;
        if (std::strcmp(action->next, "@pop") == 0) {
            if (top_->below != nullptr) top_ = pop(top_);
        } else if (std::strcmp(action->next, "@popall") == 0) {
            while (top_->below != nullptr) top_ = pop(top_);
        } else if (std::strcmp(action->next, "@push") == 0) {
            top_ = state_stack_push(top_, top_->state_index, state_name_copy(top_->name, std::strlen(top_->name)),
                                    true);
        } else {
            char* name = substitutedName(withoutAt(action->next), match, matchPos);
            top_ = state_stack_push(top_, state_unresolved, name, true);
        }
    }

    char* substitutedName(const char* name, const match_result* match, size_t matchPos) {
        if (std::strchr(name, '$') == nullptr) return state_name_copy(name, std::strlen(name));
        return substitute_dollars(name, std::strlen(name), context(match, matchPos));
    }

    void applyToken(const tokenizer_action* action, size_t length, const match_result* match, size_t matchPos,
                    bool forceAdvance = false) {
        if (isRematch(action->token) && !forceAdvance) return;
        // A step without a token still reports its bytes, as plain text.
        const char* token = action->token == nullptr || isRematch(action->token) ? "" : action->token;
        if (trace_) std::printf("Marked token `%.*s`: `%s`\n", static_cast<int>(length), line_ + pos_, token);
        if (callback_ != nullptr && length > 0) {
            if (action->token_needs_substitution) {
                substitute_dollars_into(scratch_, token, std::strlen(token), context(match, matchPos), false);
                callback_(offset_ + pos_, length, scratch_.c_str(), user_);
            } else {
                callback_(offset_ + pos_, length, token, user_);
            }
        }
        pos_ += length;
    }

    void traceStackAndPos() const {
        if (!trace_) return;
        state_stack_print("Line state: ", top_);
        std::printf("Pos %lu\n", static_cast<unsigned long>(pos_));
    }

    // Nodes the line started with (no newer than its start top) are only
    // detached while the line runs, so that a line stopped half-way can give
    // its start stack back. Telling them by serial costs nothing per node.
    bool isStartNode(const state_stack_node* node) const { return node->serial <= startSerial_; }

    state_stack_node* pop(state_stack_node* node) const {
        if (!isStartNode(node)) return state_stack_pop(node);
        return node->below;
    }

    void releaseLeftStartNodes() {
        state_stack_node* kept = top_;
        while (kept != nullptr && !isStartNode(kept)) kept = kept->below;
        for (state_stack_node* node = startTop_; node != kept;) node = state_stack_pop(node);
    }

    void restoreStartStack() {
        while (top_ != nullptr && !isStartNode(top_)) top_ = state_stack_pop(top_);
        top_ = startTop_;
    }

    const tokenizer_grammar* grammar_;
    state_stack_node* top_;
    state_stack_node* startTop_;
    uint64_t startSerial_;
    const char* line_;
    size_t length_;
    bool trace_;
    token_callback callback_;
    void* user_;
    size_t offset_;
    const tokenizer_limits& limits_;
    double started_ = 0;
    int64_t deadline_ = noDeadline;  // on the coarse clock, when no clock is given
    int64_t cpuStarted_ = 0;         // the thread's CPU time at the start
    unsigned long callsAtClock_ = 0;
    unsigned stepsSinceClock_ = 0;
    bool outOfTime_ = false;
    bool overWorkLimit_ = false;
    match_call_limits work_;
    unsigned long stepCharged_ = 0;  // the line's charge when the step began
    bool wideLine_ = false;          // wideAfter_ holds this line's counts
    bool givenClock_ = false;
    static inline std::vector<uint32_t> wideAfter_;  // reused between lines
    unsigned long matchSteps_ = 0;
    const tokenizer_state* scanState_ = nullptr;  // the state scanTable_ is for
    const scan_rule_table* scanTable_ = nullptr;
    const tokenizer_state* skipState_ = nullptr;  // the state skips_ and skipTable_ are for
    const skip_rule_table* skipTable_ = nullptr;
    static inline std::vector<SkipRecord> skips_;  // reused between lines
    bool anySkips_ = false;                        // skips_ holds records of this line
    size_t pos_ = 0;
    size_t stallPos_ = 0;
    unsigned stallCount_ = 0;
    std::string scratch_;
    // Reused between steps and lines: no allocation per match.
    static inline match_buffer match_;
    static inline match_buffer caseMatch_;
};

}  // namespace

tokenize_outcome tokenize_line_limited(const tokenizer_grammar* grammar, state_stack_node** stack, const char* text,
                                       size_t offset, size_t length, int trace_flags, token_callback callback,
                                       void* user, const tokenizer_limits& limits) {
    if (trace_flags & tokenizer_trace) std::printf("Line: %.*s\n", static_cast<int>(length), text + offset);
    if (length == 0) return tokenize_outcome::complete;
    if (length > limits.line_cap) return tokenize_outcome::line_too_long;
    LineRun run(grammar, *stack, text + offset, length, trace_flags, callback, user, offset, limits);
    const tokenize_outcome outcome = run.run();
    *stack = run.top();
    if (trace_flags & tokenizer_trace) std::fflush(stdout);
    return outcome;
}

tokenize_outcome tokenize_line(const tokenizer_grammar* grammar, state_stack_node** stack, const char* text,
                               size_t offset, size_t length, int trace_flags, token_callback callback, void* user) {
    static const tokenizer_limits defaults;
    return tokenize_line_limited(grammar, stack, text, offset, length, trace_flags, callback, user, defaults);
}
