/*
 * Builds small tokenizer grammars by hand, runs lines through them and writes the tokens out as
 * text that tests can compare. Free functions fill single actions, while Grammar owns what needs
 * storage: compiled regexes, the action, case and rule lists, and the state table. The records
 * point into that storage, so a test adds its states first, then calls measureRuns or
 * skipFailedRuns if wanted, then get, and keeps the Grammar alive while lines run.
 */
#include "tests/highlight/engine/fixture_grammar.h"

#include <cstring>

#include "highlight/engine/pattern_rewrite.h"
#include "highlight/engine/state_matcher.h"
#include "highlight/engine/state_stack.h"

namespace fixture {

tokenizer_action token(const char* token, const char* next) {
    return tokenizer_action{next, nullptr, token, 0, nullptr, 0, nullptr, 0};
}

tokenizer_action switchTo(const char* token, const char* name) {
    return tokenizer_action{nullptr, name, token, 0, nullptr, 0, nullptr, 0};
}

tokenizer_action noToken(const char* next) { return tokenizer_action{next, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}; }

tokenizer_action substituted(tokenizer_action action) {
    action.token_needs_substitution = 1;
    return action;
}

Grammar::Grammar() { tokenizer_init(); }

Grammar::~Grammar() {
    // The grammar and its regexes are still whole at this point. The handles are freed afterwards,
    // once each, since rules and cases only borrow them.
    forget_combined_patterns(&grammar);
    for (regex_handle* handle : compiled) regex_free(handle);
}

regex_handle* Grammar::compile(const char* pattern) {
    compiled.push_back(regex_compile(pattern));
    return compiled.back();
}

tokenizer_action Grammar::groups(std::initializer_list<tokenizer_action> actions) {
    // Copied because the initializer list's array ends with the caller's expression. A deque does
    // not move its elements as it grows, so list.data() stays valid.
    auto& list = actionLists.emplace_back(actions);
    return tokenizer_action{nullptr, nullptr, nullptr, 0, list.data(), static_cast<uint32_t>(list.size()), nullptr, 0};
}

tokenizer_action Grammar::cases(std::initializer_list<tokenizer_case> cases) {
    auto& list = caseLists.emplace_back(cases);
    return tokenizer_action{nullptr, nullptr, nullptr, 0, nullptr, 0, list.data(), static_cast<uint32_t>(list.size())};
}

tokenizer_case Grammar::when(int selector, const char* pattern, tokenizer_action action, bool negate) {
    return tokenizer_case{selector, negate ? 1u : 0u, compile(pattern), 0, pattern, nullptr, action};
}

tokenizer_case Grammar::whenSubstituted(int selector, const char* pattern, tokenizer_action action) {
    return tokenizer_case{selector, 0, compile(pattern), 1, pattern, nullptr, action};
}

tokenizer_case Grammar::whenPredicate(int selector, case_predicate predicate, tokenizer_action action, bool negate) {
    // The empty pattern matches at any position, so the case has a working regex and source text
    // beside its predicate.
    return tokenizer_case{selector, negate ? 1u : 0u, compile("^(?:)"), 0, "^(?:)", predicate, action};
}

Grammar& Grammar::state(const char* name, std::initializer_list<std::pair<const char*, tokenizer_action>> rules) {
    // ruleLists and states grow together, so one index means the same state in both, which
    // measureRuns and skipFailedRuns count on. The list is filled before its data() is stored, as
    // growth could move it.
    auto& list = ruleLists.emplace_back();
    for (const auto& [pattern, action] : rules) list.push_back(tokenizer_rule{compile(pattern), action, pattern});
    states.push_back(tokenizer_state{name, list.data(), static_cast<uint32_t>(list.size())});
    return *this;
}

Grammar& Grammar::measureRuns() {
    for (size_t s = 0; s < states.size(); ++s) {
        std::vector<tokenizer_rule>& rules = ruleLists[s];
        // Counted from zero, so a second call does not count rules twice.
        states[s].scan_rules = 0;
        for (tokenizer_rule& rule : rules) {
            std::string opening;
            std::string atom;
            if (leading_possessive_run(rule.source, opening, atom)) {
                rule.scan_run = run_measure_make(atom);  // kept for the process, shared
                // The local string ends with this pass; its copy in the deque keeps a fixed
                // address for the rule to point at.
                rule.scan_opening = openings.emplace_back(opening).c_str();
                rule.scan_opening_length = rule.scan_run != nullptr ? static_cast<uint32_t>(opening.size()) : 0;
            }
            if (rule.scan_run != nullptr) ++states[s].scan_rules;
        }
    }
    return *this;
}

Grammar& Grammar::skipFailedRuns() {
    for (size_t s = 0; s < states.size(); ++s) {
        for (tokenizer_rule& rule : ruleLists[s]) {
            std::string opening;
            std::string atom;
            if (!skippable_run(rule.source, opening, atom)) continue;
            rule.skip_run = run_measure_make(atom);
            rule.skip_opening = openings.emplace_back(opening).c_str();
            rule.skip_opening_length = static_cast<uint32_t>(opening.size());
        }
        states[s].skip_first_bytes[0] = states[s].skip_first_bytes[1] = 0;
        for (uint32_t r = 0; r < states[s].rule_count; ++r) skip_first_bytes_add(states[s], r);
    }
    return *this;
}

const tokenizer_grammar* Grammar::get(tokenizer_action defaultAction) {
    // Adding a state can move states.data(), so one added after this call leaves the returned
    // grammar with an old pointer and count.
    grammar = tokenizer_grammar{states.data(), static_cast<uint32_t>(states.size()), defaultAction};
    return &grammar;
}

namespace {

void collect(size_t offset, size_t length, const char* token, void* user) {
    std::string& tokens = *static_cast<std::string*>(user);
    if (!tokens.empty()) tokens += ' ';
    tokens += std::to_string(offset) + ':' + std::to_string(length) + ':' + token;
}

}  // namespace

tokenizer_limits untimed() {
    tokenizer_limits limits;
    limits.time_budget_seconds = 60;
    return limits;
}

LineResult run(const tokenizer_grammar* grammar, const std::string& startState, const std::string& line,
               const tokenizer_limits& limits) {
    LineResult result;
    // Tokenizing gets the address of this pointer and may change it, so the end state is read and
    // the stack freed through it afterwards.
    state_stack_node* stack = state_stack_from_string(startState.c_str());
    result.outcome =
        tokenize_line_limited(grammar, &stack, line.data(), 0, line.size(), 0, collect, &result.tokens, limits);
    char* state = state_stack_to_string(stack);
    result.state = state;
    delete[] state;
    state_stack_free(stack);
    return result;
}

LineResult runLines(const tokenizer_grammar* grammar, const std::vector<std::string>& lines) {
    LineResult result{"", "root", tokenize_outcome::complete};
    for (const std::string& line : lines) {
        LineResult next = run(grammar, result.state, line);
        // Addresses are compared, not texts, so a repeated line still gets its bar. A line without
        // tokens leaves an empty place between two bars.
        if (&line != &lines.front()) result.tokens += " | ";
        result.tokens += next.tokens;
        result.state = next.state;
        result.outcome = next.outcome;
    }
    return result;
}

void addRetryBudgetRoot(Grammar& grammar) {
    grammar.state("root", {{"^(?:\\/#\"(?:\\.|(?:\\\")|[^\"\\n])*\"\\/g)", token("regexp")},
                           {"^(?:\\/)", token("slash")},
                           {"^(?:\\.+)", token("dots")}});
}

// No closing quote follows the dots, so the first rule has to fail, with 2^25 = 33554432 ways to
// split them between its alternatives.
std::string retryBudgetLine() { return "/#\"" + std::string(25, '.'); }

}  // namespace fixture
