// The work bound: counted in the library's retries, so a line stops at the
// same place on every machine, and the combined and rule-by-rule paths stop
// alike.
#include <gtest/gtest.h>

#include <string>

#include "tests/highlight/engine/fixture_grammar.h"

namespace {

using fixture::Grammar;
using fixture::run;
using fixture::token;

tokenizer_limits bothWays(bool ruleByRule) {
    tokenizer_limits limits = fixture::untimed();
    limits.rule_by_rule = ruleByRule;
    return limits;
}

class WorkBound : public ::testing::TestWithParam<bool> {};

// Over its own limit a match counts as no match; the second such match
// stops the line there, with its start state carried on.
TEST_P(WorkBound, SecondMatchOverItsLimitStopsTheLine) {
    Grammar g;
    fixture::addRetryBudgetRoot(g);
    const std::string line = fixture::retryBudgetLine() + " " + fixture::retryBudgetLine();
    ::testing::internal::CaptureStderr();
    const auto result = run(g.get(), "root", line, bothWays(GetParam()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.outcome, tokenize_outcome::over_work_limit);
    EXPECT_EQ(result.tokens, "0:1:slash 1:1: 2:1: 3:25:dots 28:1:");
    EXPECT_EQ(result.state, "root");
}

// A match that does not end in its first run is charged each run's limit,
// the limit before the run that ended, and the text from its position to the
// line's end once for every run: each run passes that text again. Here 100
// letters take some 200 retries: over 16, over 64, ended under 256.
TEST_P(WorkBound, RunsAreChargedTheirRetriesAndTheTextTheyPass) {
    Grammar g;
    g.state("root", {{"^(?:(\\w+)(\\s*)(=))", token("key")}, {"^(?:\\w+)", token("word")}});
    tokenizer_limits limits = bothWays(GetParam());
    limits.cheap_retries = 16;
    limits.step_retries = 0;
    tokenizer_counts counts;
    limits.counts = &counts;
    const auto result = run(g.get(), "root", std::string(100, 'a'), limits);
    EXPECT_EQ(result.tokens, "0:100:word");
    EXPECT_EQ(counts.charged_retries, 16u + 64u + 64u + 3u * 100u);

    counts = {};
    EXPECT_EQ(run(g.get(), "root", "a=", limits).tokens, "0:2:key");
    EXPECT_EQ(counts.charged_retries, 0u);
}

// Each match at a run of letters backtracks over the whole run: cheap one
// by one, quadratic over the line. A match in the run of 400 makes some 800
// retries under the rung of 1024, after going over 16, 64 and 256: it is
// charged those three, 256 for the run that ended and 4 × 400 for the text
// its runs passed, 2,192. The second such match passes the line's 3,000 and
// the line stops there.
TEST_P(WorkBound, ChargedRetriesStopTheLine) {
    Grammar g;
    g.state("root", {{"^(?:(\\w+)(\\s*)(=))", token("key")}, {"^(?:\\()", token("open", "inner")}});
    g.state("inner", {{"^(?:(\\w+)(\\s*)(=))", token("key")}, {"^(?:\\d+)", token("number")}});
    tokenizer_limits limits = bothWays(GetParam());
    limits.cheap_retries = 16;
    limits.step_retries = 0;
    limits.line_retries = 3000;
    const auto result = run(g.get(), "root", "(b=1 " + std::string(400, 'a'), limits);
    EXPECT_EQ(result.outcome, tokenize_outcome::over_work_limit);
    EXPECT_EQ(result.tokens, "0:1:open 1:2:key 3:1:number 4:1: 5:1:");
    EXPECT_EQ(result.state, "root");

    const auto shortRun = run(g.get(), "root", "(b=1 " + std::string(12, 'a'), limits);
    EXPECT_EQ(shortRun.outcome, tokenize_outcome::complete);
    EXPECT_EQ(shortRun.state, "root:inner");
}

// Every step is charged, whether or not the library was asked: a line of
// cheap steps stops once they pass the budget, at the same step on both
// paths, with its start state carried on.
TEST_P(WorkBound, EveryStepIsCharged) {
    Grammar g;
    g.state("root", {{"^(?:a)", token("a")}, {"^(?:(?=b)c|b)", token("b", "inner")}});
    g.state("inner", {{"^(?:a)", token("a")}});
    tokenizer_limits limits = bothWays(GetParam());
    limits.step_retries = 10;
    limits.line_retries = 500;
    tokenizer_counts counts;
    limits.counts = &counts;
    const auto result = run(g.get(), "root", "b" + std::string(99, 'a'), limits);
    EXPECT_EQ(result.outcome, tokenize_outcome::over_work_limit);
    // The 51st step passes 500 and is dropped: 50 tokens are reported.
    EXPECT_EQ(counts.match_steps, 51u);
    EXPECT_EQ(counts.charged_retries, 510u);
    EXPECT_EQ(result.tokens.substr(result.tokens.rfind(' ') + 1), "49:1:a");
    EXPECT_EQ(result.state, "root");

    limits.line_retries = 1000;
    EXPECT_EQ(run(g.get(), "root", "b" + std::string(99, 'a'), limits).outcome, tokenize_outcome::complete);
}

// A possessive run after literals never gives a character back, so the
// library counts no retry for it; the text it passes is charged instead:
// at each step where the rule is tried and its literals stand, the bytes
// the run takes from where they end, times the step's weight.
TEST_P(WorkBound, PossessiveRunsAreChargedTheTextTheyTake) {
    struct Row {
        const char* line;
        const char* tokens;
        unsigned long charged;
    };
    const Row rows[] = {
        // Runs of 4, 3 and 2 from the three braces; none closes.
        {"{{{ab", "0:1:other 1:1:other 2:1:other 3:1:other 4:1:other", 4 + 3 + 2},
        {"x{ab}", "0:1:other 1:4:braces", 2},
        {"{}", "0:2:braces", 0},
        // Four bytes of two letters beyond ASCII, weighed 1 + (3·4 + 2) / 5 = 3.
        {"{\u0416\u044f", "0:1:other 1:2:other 3:2:other", 3 * 4},
    };
    Grammar g;
    g.state("root", {{"^(?:\\{[^}]*+\\})", token("braces")}, {"^(?:.)", token("other")}}).measureRuns();
    tokenizer_limits limits = bothWays(GetParam());
    limits.step_retries = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        tokenizer_counts counts;
        limits.counts = &counts;
        EXPECT_EQ(run(g.get(), "root", row.line, limits).tokens, row.tokens);
        EXPECT_EQ(counts.charged_retries, row.charged);
    }
}

// A rule that failed along a run, at a step where no rule matched, fails
// again at the later places on it where it is left out: they cost and are
// charged nothing, and the tokens are those of trying it everywhere. The
// possessive run is charged the blanks it passes, so here the charge counts
// the places it was tried.
TEST_P(WorkBound, RulesLeftOutAlongARunAreNotCharged) {
    struct Row {
        std::string line;
        unsigned long skipping;
        unsigned long everywhere;
    };
    const Row rows[] = {
        {std::string(100, ' '), 100, 100 * 101 / 2},
        // The letter ends the run: tried again after it.
        {"  a  ", 2 + 2, 2 + 1 + 2 + 1},
        // Tried at 0, where it matches.
        {"   x", 3, 3},
        // After a literal the run takes: left out where the literal stands
        // again inside the run.
        {"{{{ab", 4, 4 + 3 + 2},
    };
    Grammar g;
    g.state("root", {{"^(?:\\s*+x)", token("x")}, {"^(?:\\{[^}]*+\\})", token("braces")}})
        .measureRuns()
        .skipFailedRuns();
    tokenizer_limits limits = bothWays(GetParam());
    limits.step_retries = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        tokenizer_counts skipping;
        limits.counts = &skipping;
        limits.skip_failed_runs = true;
        const std::string tokens = run(g.get(), "root", row.line, limits).tokens;
        tokenizer_counts everywhere;
        limits.counts = &everywhere;
        limits.skip_failed_runs = false;
        EXPECT_EQ(run(g.get(), "root", row.line, limits).tokens, tokens);
        EXPECT_EQ(skipping.charged_retries, row.skipping);
        EXPECT_EQ(everywhere.charged_retries, row.everywhere);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WorkBound, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "RuleByRule" : "Combined"); });

}  // namespace
