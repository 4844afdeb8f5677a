// One combined pattern per state must give exactly the tokens of matching the
// rules one by one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/engine/state_matcher.h"
#include "tests/highlight/engine/fixture_grammar.h"

namespace {

using fixture::Grammar;
using fixture::run;
using fixture::substituted;
using fixture::token;

tokenizer_limits ruleByRule() {
    tokenizer_limits limits = fixture::untimed();
    limits.rule_by_rule = true;
    return limits;
}

tokenizer_limits combined() { return fixture::untimed(); }

TEST(CombinedRules, SameTokensAndStatesAsRuleByRule) {
    Grammar g;
    g.state("root",
            {{"^(?:(\\w+)(\\s*)(=))", g.groups({token("key"), token(""), token("delimiter")})},
             {"^(?:(a)|(b)(c)?)", substituted(token("ab.$1$2$3"))},
             {"^(?:\\d+(\\.\\d+)?)", g.cases({g.when(1, "^(?:)$", token("number")),
                                             g.whenPredicate(-1, case_always, token("number.float"))})},
             {"^(?:\"(?=.*\"))", token("string", "@string")},
             {"^(?:#)", token("hash", "@other")},
             {"^(?:\\w+)", token("word")},
             {"^(?:)", token("never-reached-by-a-non-empty-line")}})
        .state("string", {{"^(?:[^\"\\\\]+)", token("string")},
                          {"^(?:\\\\.)", token("string.escape")},
                          {"^(?:\")", token("string", "@pop")}})
        // A back-reference keeps this state's rules apart, matched one by one.
        .state("other", {{"^(?:([a-z])\\1)", token("double")}, {"^(?:\\w+)", token("word", "@pop")}});
    const std::vector<std::string> lines = {
        "key = 12.5 ab abc aa bb \"x\\\"y\" 7",
        "b bc bcd = \"open",
        "",
        "\xC3\xA9t\xC3\xA9 = 1e",
        "zz\xE2\x82",
        "#zz ab",
    };
    for (const std::string& line : lines) {
        for (const char* start : {"root", "root:string", "root:other"}) {
            const auto reference = run(g.get(), start, line, ruleByRule());
            const auto fast = run(g.get(), start, line, combined());
            EXPECT_EQ(fast.tokens, reference.tokens) << line;
            EXPECT_EQ(fast.state, reference.state) << line;
        }
    }
    EXPECT_EQ(run(g.get(), "root", "#zz ab bc", combined()).tokens,
              "0:1:hash 1:2:double 3:1: 4:2:word 6:1: 7:2:ab.bc");
}

// The retry budget is shared by the alternatives of a combined pattern; where
// it runs out, the position is matched rule by rule.
TEST(CombinedRules, LibraryErrorFallsBackToRuleByRule) {
    Grammar g;
    fixture::addRetryBudgetRoot(g);
    const std::string line = fixture::retryBudgetLine();
    ::testing::internal::CaptureStderr();
    const auto fast = run(g.get(), "root", line, combined());
    const auto reference = run(g.get(), "root", line, ruleByRule());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fast.tokens, reference.tokens);
    EXPECT_EQ(fast.tokens.substr(0, 11), "0:1:slash 1");
}

TEST(CombinedRules, MatchFirstRuleReportsTheRulesOwnGroups) {
    Grammar g;
    // Actions that read the groups: a rule whose action reads only the
    // match's length may be walked, and reports region 0 alone.
    g.state("root", {{"^(?:(x)(y))", g.groups({token("x"), token("y")})},
                     {"^(?:(a)(b)?(c))", g.groups({token("a"), token("b"), token("c")})}});
    const tokenizer_state& state = g.get()->states[0];
    match_buffer match;
    const std::string text = "zac";
    ASSERT_EQ(match_first_rule(state, text.data(), text.size(), 1, match), 1);
    ASSERT_EQ(match.view.count, 4);
    EXPECT_EQ(match.view.end[0], 2);
    EXPECT_EQ(match.view.begin[1], 0);
    EXPECT_EQ(match.view.begin[2], -1);
    EXPECT_EQ(match.view.begin[3], 1);
    EXPECT_EQ(match_first_rule(state, text.data(), text.size(), 0, match), -1);
}

}  // namespace
