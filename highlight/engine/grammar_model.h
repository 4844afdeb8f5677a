#pragma once
#include <cstddef>
#include <cstdint>

#include "highlight/engine/regex_layer.h"

// The records a grammar is held in. A grammar is built once by its builder,
// never changed and never freed; the strings are literals the records do not
// own.

// Decides a case by its scrutinee alone; the third argument tells whether the
// rule's match ends at the end of the line.
using case_predicate = bool (*)(const char* scrutinee, size_t length, bool match_ends_at_line_end);

bool case_always(const char* scrutinee, size_t length, bool match_ends_at_line_end);       // @default
bool case_end_of_line(const char* scrutinee, size_t length, bool match_ends_at_line_end);  // @eos

struct tokenizer_case;
struct run_measure;
struct pattern_form;

struct tokenizer_action {
    const char* next;       // "@pop", "@popall", "@push" or a state name to push; or null
    const char* switch_to;  // a state name that replaces the top state; or null
    const char* token;      // token class; "@rematch" = no token, no advance; or null
    uint8_t token_needs_substitution;
    tokenizer_action* group_actions;  // one per capture group, in order
    uint32_t group_count;
    tokenizer_case* cases;  // first case whose test holds supplies the action
    uint32_t case_count;
};

struct tokenizer_case {
    // -1 or 0: the consumed text; 1..99: capture group n of the rule's match;
    // 100: the top state's whole name; 100 + n: part n of that name.
    int32_t selector;
    uint32_t negate;
    regex_handle* regex;
    uint8_t regex_needs_substitution;
    const char* regex_source;
    case_predicate predicate;  // when set it alone decides
    tokenizer_action action;
};

struct tokenizer_rule {
    regex_handle* regex;
    tokenizer_action action;
    const char* source;  // the pattern text compiled into regex
    // The source read once (pattern_form.h), when the grammar is built;
    // null: read when the rule is first matched.
    const pattern_form* form = nullptr;
    // The pattern as the grammar writes it, for the trace, when source is a
    // linear rewrite of it (pattern_rewrite.h); otherwise null.
    const char* written = nullptr;
    // Where source runs over the line without the library counting it: the
    // text it opens with (uncounted_scan_opening), else null.
    const char* scan_opening = nullptr;
    uint32_t scan_opening_length = 0;
    // Where source opens with a possessive run after literals alone
    // (leading_possessive_run): the run, measured from where scan_opening
    // (the literals, maybe none) ends, for the charge of the text it passes.
    const run_measure* scan_run = nullptr;
    // Where a failed match proves the rule fails further on along the same
    // run (skippable_run): its literals, and the run's atom, whose ASCII
    // bytes tell how far.
    const char* skip_opening = nullptr;
    uint32_t skip_opening_length = 0;
    const run_measure* skip_run = nullptr;
};

struct tokenizer_state {
    const char* name;  // "root" for state 0
    tokenizer_rule* rules;
    uint32_t rule_count;
    uint32_t scan_rules = 0;  // rules with a scan_opening or a scan_run
    // The ASCII bytes where one of its first 64 rules with a skip_run can be
    // recorded as failed (skip_first_byte_add); none: nothing to record.
    uint64_t skip_first_bytes[2] = {0, 0};
};

struct tokenizer_grammar {
    tokenizer_state* states;
    uint32_t state_count;
    tokenizer_action default_action;  // where no rule matches; consumes one byte
};

// Every language has one: built on the first call, the same grammar after.
using grammar_builder = const tokenizer_grammar* (*)();
