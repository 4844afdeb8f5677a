#include "highlight/grammars/grammar_table.h"

#include "highlight/engine/pattern_form.h"
#include "highlight/engine/pattern_rewrite.h"
#include "highlight/engine/simple_rule.h"
#include "highlight/engine/state_matcher.h"

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Fills one grammar's records. A pattern text that stands more than once
// (the "^(?:)" beside every catch-all case, a word list tested by several
// rules, the number and comment rules many grammars have in common) is
// compiled once and its handle shared: handles are never changed or freed,
// so sharing cannot be observed, and building every grammar takes about half
// the compiles.
class GrammarFiller {
public:
    tokenizer_action action(const grammar_table_action& from) {
        tokenizer_action to{};
        to.next = from.next;
        to.switch_to = from.switch_to;
        to.token = from.token;
        to.token_needs_substitution = from.token_needs_substitution ? 1 : 0;
        if (from.group_count > 0) {
            to.group_actions = new tokenizer_action[from.group_count]{};
            to.group_count = from.group_count;
            for (uint32_t i = 0; i < from.group_count; ++i) to.group_actions[i] = action(from.group_actions[i]);
        }
        if (from.case_count > 0) {
            to.cases = new tokenizer_case[from.case_count]{};
            to.case_count = from.case_count;
            for (uint32_t i = 0; i < from.case_count; ++i) to.cases[i] = one_case(from.cases[i]);
        }
        return to;
    }

    // The pattern a rule compiles, read: its own text, or the linear rewrite
    // of it (pattern_rewrite.h) with the text kept for the trace.
    static tokenizer_rule read(const grammar_table_rule& from) {
        tokenizer_rule to{};
        to.source = from.pattern;
        // Read once: most rules are not rewritten, and keep this reading.
        const std::string linear = linear_pattern(*pattern_read_kept(from.pattern));
        if (linear != from.pattern) {
            to.source = kept(linear);
            to.written = from.pattern;
        }
        // Every reader of the rule from here on reads this form.
        to.form = pattern_read_kept(to.source);
        return to;
    }

    // The rest of a rule `read` began.
    void fill(const grammar_table_rule& from, tokenizer_rule& to) {
        const pattern_form& form = *to.form;
        std::string opening = uncounted_scan_opening(form);
        std::string atom;
        if (!opening.empty()) {
            to.scan_opening = kept(opening);
            to.scan_opening_length = static_cast<uint32_t>(opening.size());
        } else if (leading_possessive_run(form, opening, atom)) {
            to.scan_run = run_measure_make(atom);
            if (to.scan_run != nullptr) {
                to.scan_opening = kept(opening);
                to.scan_opening_length = static_cast<uint32_t>(opening.size());
            }
        }
        if (skippable_run(form, opening, atom)) {
            to.skip_run = run_measure_make(atom);
            to.skip_opening = kept(opening);
            to.skip_opening_length = static_cast<uint32_t>(opening.size());
        }
        to.regex = compiled(to.source);
        to.action = action(from.action);
    }

private:
    // Texts made here are kept for the whole process, like the grammar's own
    // literals.
    static const char* kept(const std::string& text) {
        static auto* texts = new std::set<std::string>();
        return texts->insert(text).first->c_str();
    }

    tokenizer_case one_case(const grammar_table_case& from) {
        tokenizer_case to{};
        to.selector = from.selector;
        to.negate = from.negate ? 1 : 0;
        to.regex = compiled(from.pattern);
        to.regex_needs_substitution = from.pattern_needs_substitution ? 1 : 0;
        to.regex_source = from.pattern;
        to.predicate = from.predicate;
        to.action = action(from.action);
        return to;
    }

    static regex_handle* compiled(const char* pattern) {
        // Keyed by texts alive for the whole process.
        static std::unordered_map<std::string_view, regex_handle*> handles;
        regex_handle*& handle = handles[pattern];
        if (handle == nullptr) handle = regex_compile(pattern);
        return handle;
    }
};

size_t made = 0;

}  // namespace

size_t grammars_made_from_tables() { return made; }

tokenizer_grammar* grammar_from_table(const grammar_table& table) {
    ++made;
    GrammarFiller filler;
    auto* grammar = new tokenizer_grammar{};
    grammar->states = new tokenizer_state[table.state_count]{};
    grammar->state_count = table.state_count;
    // Every pattern is read before anything else is made, so the forms lie
    // together and the compiled patterns and records the tokenizer walks on
    // every line lie close together too. Read between them, the forms spread
    // those over more memory, and tokenizing was about 1 % slower, several
    // per cent in some languages.
    for (uint32_t s = 0; s < table.state_count; ++s) {
        const grammar_table_state& from = table.states[s];
        tokenizer_state& to = grammar->states[s];
        to.name = from.name;
        to.rule_count = from.rule_count;
        if (from.rule_count == 0) continue;
        to.rules = new tokenizer_rule[from.rule_count]{};
        for (uint32_t r = 0; r < from.rule_count; ++r) to.rules[r] = GrammarFiller::read(from.rules[r]);
    }
    for (uint32_t s = 0; s < table.state_count; ++s) {
        const grammar_table_state& from = table.states[s];
        tokenizer_state& to = grammar->states[s];
        for (uint32_t r = 0; r < from.rule_count; ++r) {
            filler.fill(from.rules[r], to.rules[r]);
            if (to.rules[r].scan_opening_length != 0 || to.rules[r].scan_run != nullptr) ++to.scan_rules;
            skip_first_bytes_add(to, r);
        }
    }
    grammar->default_action = filler.action(table.default_action);
    return grammar;
}
