// The two shortcuts of the rule matcher hold for every rule of every grammar,
// over each grammar's sample and lines of its own words and of random bytes:
// no rule matches at a byte its first-byte set leaves out, and a rule matched
// without Oniguruma gives what Oniguruma gives, within the retries its walk
// counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "highlight/engine/first_bytes.h"
#include "highlight/engine/line_tokenizer.h"
#include "highlight/engine/pattern_form.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/simple_rule.h"
#include "highlight/engine/state_matcher.h"
#include "highlight/engine/walked_rule.h"
#include "tests/highlight/grammars/grammar_data.h"
#include "tests/highlight/grammars/line_source.h"

namespace {

// Calls `check` once per distinct rule pattern of every grammar, with the
// lines to try it on.
void forEveryRule(unsigned seed,
                  const std::function<void(const tokenizer_rule&, const std::vector<std::string>&)>& check) {
    tokenizer_init();
    for (const grammar_data& data : load_all_grammar_data()) {
        ASSERT_NE(data.entry, nullptr) << data.file.toStdString();
        SCOPED_TRACE(data.entry->display_name);
        std::vector<std::string> lines = sample_lines(data.entry->display_name);
        LineSource source(data.tables, seed);
        for (int i = 0; i < 60; ++i) {
            lines.push_back(i % 4 == 3 ? source.bytes(1 + source.pick(60)) : source.pieces(1 + source.pick(20)));
        }
        const tokenizer_grammar* grammar = data.entry->build();
        std::set<std::string> seen;
        for (uint32_t s = 0; s < grammar->state_count; ++s) {
            for (uint32_t r = 0; r < grammar->states[s].rule_count; ++r) {
                const tokenizer_rule& rule = grammar->states[s].rules[r];
                if (seen.insert(rule.source).second) check(rule, lines);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// A call the matcher leaves out must be one the rule-by-rule path makes
// within the retries that are charged nothing, so both paths charge a line
// alike.
match_call_limits uncharged() {
    match_call_limits limits;
    limits.retry_limit = tokenizer_limits{}.cheap_retries;
    return limits;
}

TEST(MatcherShortcuts, NoRuleMatchesWhereItsFirstTwoBytesCannotStand) {
    ::testing::internal::CaptureStderr();  // a retry-limit error is logged once
    match_buffer match;
    forEveryRule(11u, [&](const tokenizer_rule& rule, const std::vector<std::string>& lines) {
        const first_bytes_reading reading = pattern_first_reading(rule.source);
        if (reading.first.all()) return;
        for (const std::string& line : lines) {
            for (size_t pos = 0; pos < line.size(); ++pos) {
                const auto first = static_cast<unsigned char>(line[pos]);
                if (reading.first.test(first) &&
                    (pos + 1 == line.size() ||
                     bytes_after_first(reading, first).test(static_cast<unsigned char>(line[pos + 1])))) {
                    continue;
                }
                match_call_limits limits = uncharged();
                ASSERT_FALSE(regex_match_into(rule.regex, line.data(), line.size(), pos, match, &limits))
                    << "rule " << rule.source << " matches at " << pos << " of " << line;
                ASSERT_EQ(limits.over_limit_calls, 0u) << "rule " << rule.source << " works at " << pos << " of " << line;
            }
        }
    });
    ::testing::internal::GetCapturedStderr();
}

TEST(MatcherShortcuts, SimpleRulesMatchAsTheLibraryDoes) {
    size_t simpleRules = 0;
    match_buffer match, native;
    forEveryRule(13u, [&](const tokenizer_rule& rule, const std::vector<std::string>& lines) {
        const auto simple = simple_rule_read(rule.source);
        if (simple == nullptr) return;
        ++simpleRules;
        for (const std::string& line : lines) {
            for (size_t pos = 0; pos < line.size(); ++pos) {
                const simple_outcome outcome = simple_rule_match(*simple, line.data(), line.size(), pos, native);
                if (outcome == simple_outcome::ask_library) continue;
                match_call_limits limits = uncharged();
                const bool matched = regex_match_into(rule.regex, line.data(), line.size(), pos, match, &limits);
                ASSERT_EQ(limits.over_limit_calls, 0u) << rule.source << " works at " << pos << " of " << line;
                ASSERT_EQ(outcome == simple_outcome::matched, matched) << rule.source << " at " << pos << " of " << line;
                if (!matched) continue;
                ASSERT_EQ(native.view.count, match.view.count) << rule.source;
                for (int32_t i = 0; i < match.view.count; ++i) {
                    ASSERT_EQ(native.view.begin[i], match.view.begin[i]) << rule.source << " of " << line;
                    ASSERT_EQ(native.view.end[i], match.view.end[i]) << rule.source << " of " << line;
                }
            }
        }
    });
    EXPECT_GT(simpleRules, 300u);  // the shortcut is worth having
}

// A walked rule answers only where the library, given no more retries than
// the walk counted, gives the same match: the counting is what keeps a walked
// match within the retries the work bound charges nothing for. With and
// without its groups' regions, as the matcher reads it either way.
TEST(MatcherShortcuts, WalkedRulesMatchAsTheLibraryDoesWithinTheRetriesCounted) {
    size_t walkedRules = 0;
    size_t answered = 0;
    match_buffer match, native;
    forEveryRule(19u, [&](const tokenizer_rule& rule, const std::vector<std::string>& lines) {
        const pattern_form form = pattern_read(rule.source);
        for (const bool groups : {false, true}) {
            const auto walked = walked_rule_read(form, groups);
            if (walked == nullptr || (groups && walked->groups != regex_capture_count(rule.regex))) continue;
            walkedRules += groups ? 0 : 1;
            for (const std::string& line : lines) {
                for (size_t pos = 0; pos < line.size(); ++pos) {
                    size_t counted = 0;
                    const simple_outcome outcome =
                        walked_rule_match(*walked, line.data(), line.size(), pos, native, &counted);
                    if (outcome == simple_outcome::ask_library) continue;
                    ++answered;
                    match_call_limits asCounted;
                    asCounted.retry_limit = std::max<size_t>(counted, 1);  // 0 would be the library's own
                    ASSERT_NE(regex_match_unreported(rule.regex, line.data(), line.size(), pos, &asCounted),
                              regex_outcome::over_limit)
                        << rule.source << " at " << pos << " of " << line << ": more retries than " << counted;
                    const bool matched = regex_match_into(rule.regex, line.data(), line.size(), pos, match);
                    ASSERT_EQ(outcome == simple_outcome::matched, matched) << rule.source << " at " << pos << " of " << line;
                    if (!matched) continue;
                    ASSERT_EQ(native.length(), match.length()) << rule.source << " at " << pos << " of " << line;
                    for (int32_t g = 1; groups && g < match.view.count; ++g) {
                        ASSERT_EQ(native.view.begin[g], match.view.begin[g]) << rule.source << " of " << line;
                        ASSERT_EQ(native.view.end[g], match.view.end[g]) << rule.source << " of " << line;
                    }
                }
            }
        }
    });
    EXPECT_GT(walkedRules, 300u);
    EXPECT_GT(answered, 100000u);
}

// Case patterns of a simple shape are matched without the library against
// whole scrutinees: the pieces of each line between blanks, and the line.
void forEveryCasePattern(const tokenizer_action& action, const std::function<void(const tokenizer_case&)>& check) {
    for (uint32_t i = 0; i < action.case_count; ++i) {
        const tokenizer_case& c = action.cases[i];
        if (c.predicate == nullptr && !c.regex_needs_substitution && c.regex != nullptr) check(c);
        forEveryCasePattern(c.action, check);
    }
    for (uint32_t g = 0; g < action.group_count; ++g) forEveryCasePattern(action.group_actions[g], check);
}

TEST(MatcherShortcuts, SimpleCasePatternsMatchAsTheLibraryDoes) {
    size_t simpleCases = 0;
    match_buffer fast, library;
    std::set<std::string> seen;
    forEveryRule(17u, [&](const tokenizer_rule& rule, const std::vector<std::string>& lines) {
        forEveryCasePattern(rule.action, [&](const tokenizer_case& c) {
            if (!seen.insert(c.regex_source).second) return;
            if (simple_rule_read(c.regex_source) == nullptr) return;
            ++simpleCases;
            for (const std::string& line : lines) {
                std::vector<std::string> scrutinees = {line, ""};
                for (size_t start = 0; start < line.size();) {
                    const size_t end = std::min(line.find(' ', start), line.size());
                    scrutinees.push_back(line.substr(start, end - start));
                    start = end + 1;
                }
                for (const std::string& text : scrutinees) {
                    ASSERT_EQ(match_case_pattern(c.regex, c.regex_source, text.data(), text.size(), fast),
                              regex_match_into(c.regex, text.data(), text.size(), 0, library))
                        << c.regex_source << " on " << text;
                }
            }
        });
    });
    EXPECT_GT(simpleCases, 5u);
}

}  // namespace
