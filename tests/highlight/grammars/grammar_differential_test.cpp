// One combined pattern per state must give exactly the tokens and line
// states of matching the rules one by one, for every grammar: over its
// sample, over lines of its own words and punctuation, and over lines that
// exhaust the library's retry budget.
#include <gtest/gtest.h>
#include <QJsonArray>
#include <set>
#include <string>
#include <vector>

#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/pattern_rewrite.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_stack.h"
#include "tests/highlight/grammars/grammar_data.h"
#include "tests/highlight/grammars/line_source.h"
#include "tests/support/fake_clock.h"

namespace {

void collect(size_t offset, size_t length, const char* token, void* user) {
    auto* tokens = static_cast<std::string*>(user);
    *tokens += std::to_string(offset) + ":" + std::to_string(length) + ":" + (token ? token : "(null)") + " ";
}

// One path over a run of lines, carrying its own line state.
struct Path {
    const tokenizer_grammar* grammar;
    tokenizer_limits limits;
    std::string state = "root";
    tokenize_outcome outcome = tokenize_outcome::complete;

    std::string line(const std::string& text) {
        state_stack_node* stack = state_stack_from_string(state.c_str());
        std::string tokens;
        outcome = tokenize_line_limited(grammar, &stack, text.data(), 0, text.size(), 0, collect, &tokens, limits);
        if (stack == nullptr) return tokens + "| empty stack";
        char* next = state_stack_to_string(stack);
        state = next;
        delete[] next;
        state_stack_free(stack);
        return tokens + "| " + state;
    }
};

class CombinedAgainstRuleByRule : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
    // A clock that never moves: both paths run every line to its end.
    testsupport::FakeClock frozen;

    // Each line from the root state, on both paths; the fast path's tokens.
    std::string sameOnBothPaths(const tokenizer_grammar* grammar, const std::string& line) {
        Path combined{grammar, {}};
        combined.limits.clock = &frozen;
        Path reference = combined;
        reference.limits.rule_by_rule = true;
        const std::string fast = combined.line(line);
        EXPECT_EQ(fast, reference.line(line)) << "line: " << line;
        return fast;
    }
};

// The literal openings of a grammar's rules: where its states begin.
std::set<std::string> ruleOpenings(const QJsonObject& tables) {
    std::set<std::string> openings{""};
    for (const QJsonValue& state : tables.value("states").toArray()) {
        for (const QJsonValue& rule : state.toObject().value("rules").toArray()) {
            openings.insert(pattern_literal_opening(rule.toObject().value("pattern").toString().toStdString()));
        }
    }
    return openings;
}

TEST_F(CombinedAgainstRuleByRule, EveryGrammarGivesTheSameTokensAndStates) {
    ::testing::internal::CaptureStderr();  // the retry-limit lines log a match error once
    for (const grammar_data& data : load_all_grammar_data()) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString();
        SCOPED_TRACE(data.entry->display_name);
        std::vector<std::string> lines = sample_lines(data.entry->display_name);
        EXPECT_FALSE(lines.empty()) << "no sample";
        LineSource source(data.tables, 7u);
        for (int i = 0; i < 120; ++i) {
            lines.push_back(i % 6 == 5 ? source.bytes(1 + source.pick(120)) : source.pieces(1 + source.pick(30)));
        }
        lines.push_back("/#\"" + std::string(30, '.'));
        lines.push_back("\"" + std::string(30, '\\') + "x");

        Path combined{data.entry->build(), {}};
        combined.limits.clock = &frozen;
        Path reference = combined;
        reference.limits.rule_by_rule = true;
        // Trying every rule everywhere costs more, so it may stop lines the
        // others finish; where it finishes, it gives the same.
        Path everywhere = reference;
        everywhere.limits.skip_failed_runs = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            everywhere.state = combined.state;
            const std::string fast = combined.line(lines[i]);
            const std::string slow = reference.line(lines[i]);
            ASSERT_EQ(fast, slow) << "line " << i << ": " << lines[i];
            const std::string unskipped = everywhere.line(lines[i]);
            if (everywhere.outcome == tokenize_outcome::complete) {
                ASSERT_EQ(fast, unskipped) << "line " << i << ": " << lines[i];
            }
        }
    }
    ::testing::internal::GetCapturedStderr();
}

// Oniguruma takes a byte from 0xC0 on and the byte after it as one
// character whatever that byte is, so on text that is not valid UTF-8 a
// rule can match where a valid sequence could not start.
TEST_F(CombinedAgainstRuleByRule, InvalidUtf8GivesTheSameTokens) {
    struct Row {
        const char* language;
        std::string line;
        std::string tokens;  // the fast path's, when pinned
    };
    const Row rows[] = {
        {"INI", "\xc3.=", "0:2:key 2:1:delimiter | root"},
        {"XML", "<0;\xc3,=\"", ""},
        {"Pug", "#-(\xc3.='", ""},
    };
    ::testing::internal::CaptureStderr();
    for (const grammar_data& data : load_all_grammar_data()) {
        SCOPED_TRACE(data.entry->display_name);
        const tokenizer_grammar* grammar = data.entry->build();
        for (const Row& row : rows) {
            const std::string fast = sameOnBothPaths(grammar, row.line);
            if (!row.tokens.empty() && std::string(row.language) == data.entry->display_name) {
                EXPECT_EQ(fast, row.tokens);
            }
        }
        // A lead byte then each printable ASCII byte, after each place a
        // rule of the grammar opens; and well-formed text beyond ASCII
        // there, which rules of a simple shape read without the library.
        for (const std::string& opening : ruleOpenings(data.tables)) {
            for (const char lead : {'\xc3', '\xe2', '\xf0'}) {
                for (char ascii = ' '; ascii < 0x7f; ++ascii) {
                    sameOnBothPaths(grammar, opening + lead + ascii + "=\"'");
                }
            }
            for (const char* wide : {"\u0416\u044f \u0416\u044f", "\u4e2d\u6587\u3000x", "\U0001F600\U0001F600",
                                     "\u00e9t\u00e9_a\u0301 \u00a0\u0085", "a\u0416\xd0 \x96" "b", "\xd0"}) {
                sameOnBothPaths(grammar, opening + wide + "=\"'" + wide);
            }
        }
        if (HasFailure()) break;
    }
    ::testing::internal::GetCapturedStderr();
}

// A line of one character repeated, where rules with a run after their
// literals pass the rest of the line at every position: the charge of that
// text, or the rules left out after they failed along it, keep the line
// within the budget, on both paths, with the tokens of trying every rule
// everywhere without a bound.
TEST_F(CombinedAgainstRuleByRule, LinesOfOneRepeatedCharacterAreWhole) {
    struct Row {
        const char* language;
        char repeated;
    };
    const Row rows[] = {{"INI", 'a'},      {"Lua", '0'},      {"Markdown", '{'}, {"Markdown", '#'},
                        {"Markdown", '['}, {"Markdown", ' '}, {"Markdown", '\t'}};
    for (const grammar_data& data : load_all_grammar_data()) {
        for (const Row& row : rows) {
            if (std::string(row.language) != data.entry->display_name) continue;
            SCOPED_TRACE(row.language);
            const std::string line(1000, row.repeated);
            const tokenizer_grammar* grammar = data.entry->build();
            const std::string fast = sameOnBothPaths(grammar, line);
            Path everywhere{grammar, {}};
            everywhere.limits.clock = &frozen;
            everywhere.limits.rule_by_rule = true;
            everywhere.limits.skip_failed_runs = false;
            everywhere.limits.retries_per_byte = 0;
            EXPECT_EQ(everywhere.line(line), fast);
            // Every byte is in a token ("offset:length:name "): the line was not stopped.
            const std::string tokens = fast.substr(0, fast.find("| "));
            size_t covered = 0;
            for (size_t at = 0; at < tokens.size(); at = tokens.find(' ', at) + 1) {
                covered += std::stoul(tokens.substr(tokens.find(':', at) + 1));
            }
            EXPECT_EQ(covered, line.size());
        }
    }
}

}  // namespace
