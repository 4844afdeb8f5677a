#include "highlight/grammars/grammar_table.h"

namespace {

tokenizer_action make_action(const grammar_table_action& from);

tokenizer_case make_case(const grammar_table_case& from) {
    tokenizer_case to{};
    to.selector = from.selector;
    to.negate = from.negate ? 1 : 0;
    to.regex = regex_compile(from.pattern);
    to.regex_needs_substitution = from.pattern_needs_substitution ? 1 : 0;
    to.regex_source = from.pattern;
    to.predicate = from.predicate;
    to.action = make_action(from.action);
    return to;
}

tokenizer_action make_action(const grammar_table_action& from) {
    tokenizer_action to{};
    to.next = from.next;
    to.switch_to = from.switch_to;
    to.token = from.token;
    to.token_needs_substitution = from.token_needs_substitution ? 1 : 0;
    if (from.group_count > 0) {
        to.group_actions = new tokenizer_action[from.group_count]{};
        to.group_count = from.group_count;
        for (uint32_t i = 0; i < from.group_count; ++i) to.group_actions[i] = make_action(from.group_actions[i]);
    }
    if (from.case_count > 0) {
        to.cases = new tokenizer_case[from.case_count]{};
        to.case_count = from.case_count;
        for (uint32_t i = 0; i < from.case_count; ++i) to.cases[i] = make_case(from.cases[i]);
    }
    return to;
}

}  // namespace

tokenizer_grammar* grammar_from_table(const grammar_table& table) {
    auto* grammar = new tokenizer_grammar{};
    grammar->states = new tokenizer_state[table.state_count]{};
    grammar->state_count = table.state_count;
    for (uint32_t s = 0; s < table.state_count; ++s) {
        const grammar_table_state& from = table.states[s];
        tokenizer_state& to = grammar->states[s];
        to.name = from.name;
        to.rule_count = from.rule_count;
        if (from.rule_count == 0) continue;
        to.rules = new tokenizer_rule[from.rule_count]{};
        for (uint32_t r = 0; r < from.rule_count; ++r) {
            to.rules[r].source = from.rules[r].pattern;
            to.rules[r].regex = regex_compile(from.rules[r].pattern);
            to.rules[r].action = make_action(from.rules[r].action);
        }
    }
    grammar->default_action = make_action(table.default_action);
    return grammar;
}
