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
            // The last match may be charged every rung up to its own limit.
            const unsigned long lastMatch = 2 * retry_limit_for_subject(line.size(), limits.retries_per_byte,
                                                                        limits.min_retries);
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

}  // namespace
