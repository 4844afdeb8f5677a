// No rule of any grammar matches at a byte its first-byte set leaves out:
// the matcher skips such positions without asking Oniguruma.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "highlight/engine/first_bytes.h"
#include "highlight/engine/regex_layer.h"
#include "tests/highlight/grammars/grammar_data.h"
#include "tests/highlight/grammars/line_source.h"

namespace {

TEST(FirstBytesOfGrammars, NoRuleMatchesAtAByteItsSetLeavesOut) {
    tokenizer_init();
    ::testing::internal::CaptureStderr();  // a retry-limit error is logged once
    for (const grammar_data& data : load_all_grammar_data()) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString();
        SCOPED_TRACE(data.entry->display_name);
        // Sample lines give ordinary text. The 60 generated lines add variety: i = 3, 7, ... 59
        // take source.bytes, 15 lines in all, and the other 45 take source.pieces.
        std::vector<std::string> lines = sample_lines(data.entry->display_name);
        LineSource source(data.tables, 11u);
        for (int i = 0; i < 60; ++i) {
            lines.push_back(i % 4 == 3 ? source.bytes(1 + source.pick(60)) : source.pieces(1 + source.pick(20)));
        }
        const tokenizer_grammar* grammar = data.entry->build();
        std::set<std::string> seen;
        for (uint32_t s = 0; s < grammar->state_count; ++s) {
            const tokenizer_state& state = grammar->states[s];
            for (uint32_t r = 0; r < state.rule_count; ++r) {
                const tokenizer_rule& rule = state.rules[r];
                // The set lives as long as one grammar, so a pattern that several of its states
                // share is checked once.
                if (!seen.insert(rule.source).second) continue;
                const byte_set first = pattern_first_bytes(rule.source);
                // A full set leaves out no byte, so no position could break the rule.
                if (first.all()) continue;
                match_buffer match;
                for (const std::string& line : lines) {
                    for (size_t pos = 0; pos < line.size(); ++pos) {
                        // The cast keeps the index within 0 to 255: where char is signed, byte
                        // 0xC3 reads as -61 instead of 195. Positions whose byte is in the set are
                        // passed over, since a match is allowed there but not required.
                        if (first.test(static_cast<unsigned char>(line[pos]))) continue;
                        ASSERT_FALSE(regex_match_into(rule.regex, line.data(), line.size(), pos, match))
                            << "rule " << rule.source << " matches at " << pos << " of " << line;
                    }
                }
            }
        }
    }
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
