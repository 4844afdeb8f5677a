// The lines the slow-line search tries first, in every grammar: one
// character or one rule's opening repeated. With the clock frozen only the
// work bound can stop a line, and every line stays within the bound's
// count: no more than the allowed matches over their limit, and no more
// retries charged than the line's budget and the one match that passed it.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <string>

#include "bench/highlight/slow_line_units.h"
#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_stack.h"
#include "highlight/grammars/grammar_catalog.h"
#include "tests/highlight/grammars/grammar_data.h"
#include "tests/support/fake_clock.h"

namespace {

TEST(SlowLineSearch, WorstLinesStayWithinTheWorkBound) {
    tokenizer_init();
    testsupport::FakeClock frozen;
    tokenizer_limits limits;
    limits.clock = &frozen;
    tokenizer_counts worst;
    std::string worstLine;
    for (const grammar_data& data : load_all_grammar_data()) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString();
        const tokenizer_grammar* grammar = data.entry->build();
        size_t tried = 0;
        for (const slow_line_unit& unit : slow_line_units(data.tables)) {
            if (unit.text.size() > 1 && std::string(unit.origin) != "opening") continue;
            ++tried;
            const std::string line = repeated_line(unit.text, 2000);
            tokenizer_counts counts;
            limits.counts = &counts;
            state_stack_node* stack = state_stack_initial(grammar);
            ::testing::internal::CaptureStderr();
            tokenize_line_limited(grammar, &stack, line.data(), 0, line.size(), 0, nullptr, nullptr, limits);
            ::testing::internal::GetCapturedStderr();
            state_stack_free(stack);
            const std::string where = std::string(data.entry->display_name) + " '" + unit.text + "'";
            EXPECT_LE(counts.over_limit_matches, limits.over_limit_matches) << where;
            // The last match may be charged every rung up to its own limit,
            // and the line once for each of its runs (eight at most here).
            const unsigned long lastMatch =
                2 * retry_limit_for_subject(line.size(), limits.retries_per_byte, limits.min_retries) +
                8 * line.size();
            EXPECT_LE(counts.charged_retries, limits.line_retries + lastMatch) << where;
            if (counts.charged_retries > worst.charged_retries) {
                worst = counts;
                worstLine = where;
            }
        }
        EXPECT_GT(tried, 20u) << data.entry->display_name;
    }
    // Some line must reach the bound, or this test shows nothing.
    EXPECT_GT(worst.charged_retries, limits.line_retries) << worstLine;
}

// Nested percent-literals in Ruby: every byte is a step in a string's body
// whose cases compare it with the top state's delimiters. Those cases are
// told without the library, so a 20 KB line of thousands of nested strings
// runs to its end at fewer library matches than half its steps, the same as
// a flat string's body, and carries its nesting on.
struct NestedLine {
    const char* unit;
    const char* prefix;
    size_t depth;  // states at the line's end
};

class RubyNestedLiterals : public ::testing::TestWithParam<NestedLine> {};

TEST_P(RubyNestedLiterals, RunToTheirEndAtFewLibraryMatchesPerStep) {
    tokenizer_init();
    const tokenizer_grammar* ruby = nullptr;
    for (const grammar_catalog_entry& entry : grammar_catalog()) {
        if (std::string(entry.display_name) == "Ruby") ruby = entry.build();
    }
    ASSERT_NE(ruby, nullptr);
    testsupport::FakeClock frozen;
    tokenizer_limits limits;
    limits.clock = &frozen;
    tokenizer_counts counts;
    limits.counts = &counts;
    const std::string prefix = GetParam().prefix;
    const std::string line = prefix + repeated_line(GetParam().unit, 20000 - prefix.size());
    state_stack_node* stack = state_stack_initial(ruby);
    const unsigned long callsBefore = regex_library_calls();
    EXPECT_EQ(tokenize_line_limited(ruby, &stack, line.data(), 0, line.size(), 0, nullptr, nullptr, limits),
              tokenize_outcome::complete);
    const unsigned long calls = regex_library_calls() - callsBefore;
    EXPECT_EQ(state_stack_depth(stack), GetParam().depth);
    state_stack_free(stack);
    EXPECT_GE(counts.match_steps, line.size() / 2);
    EXPECT_LE(calls, counts.match_steps / 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, RubyNestedLiterals,
                         ::testing::Values(NestedLine{"(`%", "", 6666}, NestedLine{"%(", "", 10001},
                                           NestedLine{"(", "%Q(", 19999}, NestedLine{"a", "%Q(", 2}));

}  // namespace
