#pragma once
#include <cstddef>

#include "highlight/engine/grammar_model.h"
#include "highlight/engine/state_stack.h"

namespace platform {
class Clock;
}

// Runs a grammar over one line, reporting each token in order and leaving the
// stack as it stands at the line's end.

using token_callback = void (*)(size_t offset, size_t length, const char* token, void* user);

constexpr int tokenizer_trace = 1;  // bit 0 of trace_flags: print every step

// What a line cost, in counts that are the same on every machine.
struct tokenizer_counts {
    unsigned long match_steps = 0;      // positions at which the rules were matched
    unsigned over_limit_matches = 0;    // rule matches that ran over their retry limit
    unsigned long charged_retries = 0;  // what the line's rule matches were charged, in retries
    unsigned long library_calls = 0;    // Oniguruma matches made, every rung counted
};

// Bounds on one line: typing must never hang on a long or adversarial line.
struct tokenizer_limits {
    size_t line_cap = 20000;              // longer lines are not tokenized
    double time_budget_seconds = 0.020;   // a line stops once it has taken this long
    const platform::Clock* clock = nullptr;  // null: the system's monotonic clock
    // Zero-length steps in a row at one position before the default action
    // takes one byte instead.
    unsigned stall_limit = 64;
    // Match each rule on its own instead of one combined pattern per state:
    // the reference path, for comparing the two.
    bool rule_by_rule = false;
    // Leave out, at a later place along the same run, a rule whose failure
    // proves it fails there too (skippable_run): the tokens stay the same,
    // the work and its charge go. Off only to check that against the rules.
    bool skip_failed_runs = true;
    // The work bound, the same on every machine. A rule match may make
    // retries_per_byte retries per byte from its position to the line's end
    // (at least min_retries); one that runs over counts as no match, and the
    // line stops at the over_limit_matches-th such match. Matches are charged
    // as work_meter.h says, with a first rung of cheap_retries; the line
    // stops once they are charged more than line_retries together. 0 retries
    // per byte: the library's own limit, no stop.
    unsigned long retries_per_byte = 8;
    unsigned long min_retries = 16384;
    unsigned over_limit_matches = 2;
    unsigned long cheap_retries = 128;
    unsigned long line_retries = 1'200'000;
    // Charged for every step besides its matches' retries: the matching at
    // a position has a cost of its own that no retry count shows, and the
    // same on both matching paths, whichever calls the library.
    unsigned long step_retries = 4;
    // When set, the line's counts are added here.
    tokenizer_counts* counts = nullptr;
};

enum class tokenize_outcome {
    complete,
    // Nothing reported, stack unchanged: the line is over the length cap.
    line_too_long,
    // The time budget ran out: what follows the last token is unreported,
    // and the stack is the one the line started with.
    out_of_time,
    // As out_of_time, where the work bound stopped the line.
    over_work_limit,
};

// Whether the line stopped before its end (the rest is unreported and the
// start stack carried on).
inline bool tokenize_stopped_early(tokenize_outcome outcome) {
    return outcome == tokenize_outcome::out_of_time || outcome == tokenize_outcome::over_work_limit;
}

// Not reentrant, and for one thread: the engine keeps one set of buffers
// that every line reuses, so a line allocates nothing (the line's match
// regions, the work meter's counts of bytes beyond ASCII, the skip records,
// the library's region and parameters, the simple matcher's regions, the
// states' matchers). Lines are tokenized one at a time, on the editor's
// thread; a token callback must not tokenize another line.
tokenize_outcome tokenize_line(const tokenizer_grammar* grammar, state_stack_node** stack, const char* text,
                               size_t offset, size_t length, int trace_flags, token_callback callback, void* user);

tokenize_outcome tokenize_line_limited(const tokenizer_grammar* grammar, state_stack_node** stack, const char* text,
                                       size_t offset, size_t length, int trace_flags, token_callback callback,
                                       void* user, const tokenizer_limits& limits);
