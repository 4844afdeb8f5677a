#include "highlight/engine/line_tokenizer.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/clock.h"
#include "highlight/engine/skip_records.h"
#include "highlight/engine/state_matcher.h"
#include "highlight/engine/step_trace.h"
#include "highlight/engine/substituted_patterns.h"
#include "highlight/engine/substitution.h"
#include "highlight/engine/work_meter.h"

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
int64_t threadCpuNanoseconds(int64_t tick) {
    thread_local int64_t readAtTick = -1;
    thread_local int64_t cpu = 0;
    if (tick != readAtTick) {
        readAtTick = tick;
        cpu = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    }
    return cpu;
}

constexpr int64_t noDeadline = INT64_MAX;

// A budget of days or more never runs out, and the clock is not read at all.
bool unbounded(double budget) { return !(budget < 1e5); }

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
          limits_(limits), meter_(limits) {}

    tokenize_outcome run() {
        givenClock_ = limits_.clock != nullptr;
        if (givenClock_) {
            started_ = monotonicSeconds(limits_.clock);
        } else if (!unbounded(limits_.time_budget_seconds)) {
            // One read of the coarse clock places the line's start: the
            // deadline, if it had the core to itself, and its CPU time.
            const int64_t now = coarseNanoseconds();
            deadline_ = now + static_cast<int64_t>(limits_.time_budget_seconds * 1e9);
            cpuStarted_ = threadCpuNanoseconds(now);
        }
        const unsigned long callsBefore = regex_library_calls();
        callsAtClock_ = callsBefore;
        skips_.start_line(line_, length_, limits_.skip_failed_runs);
        meter_.start_line(line_, length_);
        const tokenize_outcome outcome = runSteps();
        if (limits_.counts != nullptr) {
            limits_.counts->library_calls += regex_library_calls() - callsBefore;
            meter_.add_counts(*limits_.counts);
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
        if (deadline_ == noDeadline) return false;
        const int64_t now = coarseNanoseconds();
        if (now < deadline_) return false;
        return threadCpuNanoseconds(now) - cpuStarted_ >= static_cast<int64_t>(limits_.time_budget_seconds * 1e9);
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

    // One step: a rule's match (or the default action) with its cases and,
    // for a group action, its whole group walk.
    void step() {
        traceStackAndPos();
        const tokenizer_state& state = currentState();
        const tokenizer_action* action = &grammar_->default_action;
        size_t length = 1;
        const match_result* match = nullptr;
        int32_t matchedRule = -1;
        meter_.start_step(pos_);
        match_call_limits* const calls = meter_.calls();
        const skipped_rules skipped = skips_.at(state, pos_);
        if (trace_) {
            // Every attempt is printed, so each rule is tried on its own.
            matchedRule = match_first_rule_traced(state, line_, length_, pos_, match_, calls, skipped);
            if (matchedRule >= 0) {
                action = &state.rules[matchedRule].action;
                length = static_cast<size_t>(match_.length());
                match = &match_.view;
            }
        } else {
            const match_time_check timeCheck{&LineRun::outOfTime, this};
            const int32_t rule =
                limits_.rule_by_rule ? match_first_rule_one_by_one(state, line_, length_, pos_, match_, calls, skipped)
                                     : match_first_rule(state, line_, length_, pos_, match_, &timeCheck, calls, skipped);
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
        if (state.scan_rules != 0) {
            const uint32_t tried = matchedRule >= 0 ? static_cast<uint32_t>(matchedRule) + 1 : state.rule_count;
            meter_.charge_scans(state, pos_, tried, skipped);
        }
        if (matchedRule < 0 && skip_first_byte(state, static_cast<unsigned char>(line_[pos_]))) {
            skips_.record_failures(state, pos_, skipped, meter_.any_over_limit());
        }
        if (meter_.end_step()) {
            // Dropped as well: the line stops at this position.
            overWorkLimit_ = true;
            return;
        }
        if (match == nullptr && trace_) trace_no_match();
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
        if (trace_) trace_groups(*match, line_ + matchPos);
        for (uint32_t g = 0; g < action->group_count && pos_ < length_; ++g) {
            traceStackAndPos();
            const size_t length = groupLength(match, g + 1);
            if (trace_ && g + 1 == action->group_count) trace_groups_finished();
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
        if (trace_) trace_case(index, count, scrutinee.data, scrutinee.length);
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
            uint32_t index = state_unresolved;
            bool owned = false;
            const char* name = substitutedName(withoutAt(action->switch_to), match, matchPos, index, owned);
            top_ = state_stack_push(pop(top_), index, name, owned);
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
            uint32_t index = state_unresolved;
            bool owned = false;
            const char* name = substitutedName(withoutAt(action->next), match, matchPos, index, owned);
            top_ = state_stack_push(top_, index, name, owned);
        }
    }

    // The name with its $-sequences substituted, a new string the stack owns
    // (`owned`). A name without any is the grammar's own, used as it stands:
    // the grammar outlives every stack made with it, as the name at the
    // bottom of each does. Its state is known by the name's address
    // (`index`); one that names no state is left to currentState(), which
    // reports it.
    const char* substitutedName(const char* name, const match_result* match, size_t matchPos, uint32_t& index,
                                bool& owned) {
        if (std::strchr(name, '$') == nullptr) {
            const uint32_t found = grammar_find_written_state(grammar_, name);
            if (found != state_not_found) index = found;
            owned = false;
            return name;
        }
        owned = true;
        return substitute_dollars(name, std::strlen(name), context(match, matchPos));
    }

    void applyToken(const tokenizer_action* action, size_t length, const match_result* match, size_t matchPos,
                    bool forceAdvance = false) {
        if (isRematch(action->token) && !forceAdvance) return;
        // A step without a token still reports its bytes, as plain text.
        const char* token = action->token == nullptr || isRematch(action->token) ? "" : action->token;
        if (trace_) trace_token(line_ + pos_, length, token);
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
        if (trace_) trace_stack_and_pos(top_, pos_);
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
    work_meter meter_;
    bool givenClock_ = false;
    skip_records skips_;
    size_t pos_ = 0;
    size_t stallPos_ = 0;
    unsigned stallCount_ = 0;
    std::string scratch_;
    // Shared by every line and reused between steps, so a match allocates
    // nothing: lines are tokenized one at a time, on one thread (the work
    // meter and the skip records keep their buffers the same way).
    static inline match_buffer match_;
    static inline match_buffer caseMatch_;
};

}  // namespace

tokenize_outcome tokenize_line_limited(const tokenizer_grammar* grammar, state_stack_node** stack, const char* text,
                                       size_t offset, size_t length, int trace_flags, token_callback callback,
                                       void* user, const tokenizer_limits& limits) {
    if (trace_flags & tokenizer_trace) trace_line(text + offset, length);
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
