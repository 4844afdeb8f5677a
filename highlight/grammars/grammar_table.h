#pragma once
#include <cstddef>
#include <cstdint>

#include "highlight/engine/grammar_model.h"

// Constant tables from which a grammar is built. The generated sources hold
// one table per language; grammar_from_table turns it into the engine's
// records and compiles every pattern once.

struct grammar_table_case;

struct grammar_table_action {
    const char* token;
    const char* next;
    const char* switch_to;
    bool token_needs_substitution;
    const grammar_table_action* group_actions;
    uint32_t group_count;
    const grammar_table_case* cases;
    uint32_t case_count;
};

struct grammar_table_case {
    int32_t selector;
    bool negate;
    case_predicate predicate;  // null for a case decided by its pattern
    const char* pattern;       // compiled even when the predicate decides
    bool pattern_needs_substitution;
    grammar_table_action action;
};

struct grammar_table_rule {
    const char* pattern;
    grammar_table_action action;
};

struct grammar_table_state {
    const char* name;
    const grammar_table_rule* rules;
    uint32_t rule_count;
};

struct grammar_table {
    const grammar_table_state* states;
    uint32_t state_count;
    grammar_table_action default_action;
};

// Allocates the records, fills them in table order and compiles every rule
// and case pattern with regex_compile. The result is never freed.
tokenizer_grammar* grammar_from_table(const grammar_table& table);

// How many grammars grammar_from_table has made in this process.
size_t grammars_made_from_tables();
