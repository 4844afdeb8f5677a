// The tokenizer must finish every line, stay inside the grammar and the line,
// and never end the program, whatever the grammar or the text.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/highlight/support/stepping_clock.h"
#include "highlight/engine/state_stack.h"
#include "tests/highlight/engine/fixture_grammar.h"

namespace {

using fixture::Grammar;
using fixture::noToken;
using fixture::run;
using fixture::switchTo;
using fixture::token;

// Each of these would repeat forever at one position without the guard.
TEST(TokenizerProgress, StepThatChangesNothingTakesTheDefaultAction) {
    Grammar g;
    g.state("root", {{"^(?:a)", token("@rematch", "@pop")},
                     {"^(?:b)", switchTo("@rematch", "@root")},
                     {"^(?:c?)", token("nothing")}})
        .state("other", {});
    const auto result = run(g.get(token("d")), "root", "abx");
    EXPECT_EQ(result.tokens, "0:1:d 1:1:d 2:1:d");
    EXPECT_EQ(result.state, "root");
}

TEST(TokenizerProgress, ZeroLengthMatchThatChangesTheStackIsKept) {
    Grammar g;
    g.state("root", {{"^(?=q)", token("", "@other")}}).state("other", {{"^(?:q)", token("q", "@pop")}});
    EXPECT_EQ(run(g.get(), "root", "qq").tokens, "0:1:q 1:1:q");

    // Every "q" costs one non-consuming step; the count starts again at each
    // new position, so a line far longer than the limit is still kept.
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        if (i > 0) expected += ' ';
        expected += std::to_string(i) + ":1:q";
    }
    EXPECT_EQ(run(g.get(), "root", std::string(100, 'q')).tokens, expected);
}

// A @rematch cycle changes the stack at every step: the 65th step at one
// position is replaced by the default action, its state change dropped.
TEST(TokenizerProgress, CycleEndsAfter64StepsAtOnePosition) {
    Grammar g;
    g.state("root", {{"^(?:)", token("@rematch", "@b")}}).state("b", {{"^(?:)", token("@rematch", "@pop")}});
    const auto result = run(g.get(token("d")), "root", "xy");
    EXPECT_EQ(result.tokens, "0:1:d 1:1:d");
    EXPECT_EQ(result.state, "root");
}

TEST(TokenizerProgress, EmptyGroupWalk) {
    Grammar g;
    g.state("root", {{"^(?:()())", g.groups({token("a"), token("b")})}});
    EXPECT_EQ(run(g.get(), "root", "xy").tokens, "0:1: 1:1:");

    Grammar pushing;
    pushing.state("root", {{"^(?:())", pushing.groups({token("x", "@other")})}})
        .state("other", {{"^(?:q)", token("q", "@pop")}});
    EXPECT_EQ(run(pushing.get(), "root", "q").tokens, "0:1:q");
}

TEST(TokenizerProgress, EmptyGroupInsideAConsumingWalkIsANormalStep) {
    Grammar g;
    g.state("root", {{"^(?:()(a))", g.groups({token("e", "@s"), token("a")})}}).state("s", {});
    const auto result = run(g.get(), "root", "a");
    EXPECT_EQ(result.tokens, "0:1:a");
    EXPECT_EQ(result.state, "root:s");
}

// Group steps run only while the line has bytes left.
TEST(TokenizerProgress, TrailingEmptyGroupAtTheLineEndIsSkipped) {
    Grammar g;
    g.state("root", {{"^(?:(a)())", g.groups({token("a"), token("e", "@s")})}}).state("s", {});
    EXPECT_EQ(run(g.get(), "root", "a").state, "root");
    EXPECT_EQ(run(g.get(), "root", "ab").state, "root:s");
}

TEST(TokenizerSafety, UnknownStateUsesRootRulesAndIsReportedOncePerName) {
    Grammar g;
    g.state("root", {{"^(?:a)", token("A")}}).state("second", {});
    ::testing::internal::CaptureStdout();
    const auto first = run(g.get(), "root:nosuch-state", "a");
    const auto again = run(g.get(), "root:nosuch-state", "a");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "(INFO) State 0: root\n(INFO) State 1: second\n");
    EXPECT_EQ(first.tokens, "0:1:A");
    EXPECT_EQ(again.state, "root:nosuch-state");
}

TEST(TokenizerSafety, ActionWithoutTokenStillReportsItsBytes) {
    Grammar g;
    g.state("root", {{"^(?:ab)", g.cases({g.when(-1, "^(?:zz)$", token("z"))})}, {"^(?:c)", noToken()}});
    EXPECT_EQ(run(g.get(), "root", "abc").tokens, "0:2: 2:1:");
}

struct LiteralCase {
    const char* name;
    std::string startState;
    std::string line;
    std::string endState;
};

class SubstitutedCasePattern : public ::testing::TestWithParam<LiteralCase> {};

// A remembered delimiter is compared literally, so characters special to
// patterns neither end the program nor match anything else.
TEST_P(SubstitutedCasePattern, MatchesTheValueLiterally) {
    Grammar g;
    g.state("root", {})
        .state("raw", {{"^(?:.+)", g.cases({g.whenSubstituted(-1, "^(?:$S2)$", token("string", "@pop")),
                                             g.whenPredicate(-1, case_always, token("string"))})}});
    EXPECT_EQ(run(g.get(), GetParam().startState, GetParam().line).state, GetParam().endState);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubstitutedCasePattern,
    ::testing::Values(LiteralCase{"Star", "root:raw.*", "*", "root"},
                      LiteralCase{"Parenthesis", "root:raw.(", "(", "root"},
                      LiteralCase{"Bracket", "root:raw.[", "[", "root"},
                      LiteralCase{"Blank", "root:raw.a b", "a b", "root"},
                      LiteralCase{"NonAscii", "root:raw.\xC3\xA9", "\xC3\xA9", "root"},
                      LiteralCase{"DotIsNotAnyCharacter", "root:raw..", "x", "root:raw.."},
                      LiteralCase{"PlusIsNotRepetition", "root:raw.a+", "aa", "root:raw.a+"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenizerSafety, SubstitutedPatternThatCannotCompileDoesNotHold) {
    Grammar g;
    g.state("root", {})
        .state("raw", {{"^(?:.)", g.cases({g.whenSubstituted(-1, "^(?:$S2)$", token("string", "@pop")),
                                            g.whenPredicate(-1, case_always, token("string"))})}});
    // A truncated UTF-8 sequence stays invalid after escaping.
    ::testing::internal::CaptureStderr();
    const auto first = run(g.get(), "root:raw.\xE2\x82", "x");
    const auto again = run(g.get(), "root:raw.\xE2\x82", "x");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.tokens, "0:1:string");
    EXPECT_EQ(again.state, "root:raw.\xE2\x82");
    EXPECT_EQ(errors, "CASE PATTERN ERROR: invalid code point value: ^(?:\xE2\x82)$\n");
}

TEST(TokenizerSafety, MatchErrorCountsAsNoMatch) {
    Grammar g;
    g.state("root", {{"^(?:\\/#\"(?:\\.|(?:\\\")|[^\"\\n])*\"\\/g)", token("regexp")}, {"^(?:\\.)", token("dot")}});
    const std::string line = "/#\"" + std::string(25, '.');
    tokenizer_limits patient;  // the failing match alone takes longer than a line's budget
    patient.time_budget_seconds = 60;
    ::testing::internal::CaptureStderr();
    const auto result = run(g.get(), "root", line, patient);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.outcome, tokenize_outcome::complete);
    EXPECT_EQ(result.tokens.substr(0, 15), "0:1: 1:1: 2:1: ");
}

TEST(TokenizerSafety, TokensNeverReachPastTheLine) {
    Grammar g;
    g.state("root", {{"^(?:[^a]+)", token("t")}});
    EXPECT_EQ(run(g.get(), "root", "a\xE2\x82").tokens, "0:1: 1:2:t");
}

TEST(TokenizerLimits, LinesOverTheCapAreLeftAlone) {
    Grammar g;
    g.state("root", {{"^(?:a)", token("a", "@inner")}}).state("inner", {});
    const auto over = run(g.get(), "root", std::string(20001, 'a'));
    EXPECT_EQ(over.outcome, tokenize_outcome::line_too_long);
    EXPECT_EQ(over.tokens, "");
    EXPECT_EQ(over.state, "root");
    tokenizer_limits patient;
    patient.time_budget_seconds = 60;
    const auto at = run(g.get(), "root", std::string(20000, 'a'), patient);
    EXPECT_EQ(at.outcome, tokenize_outcome::complete);
    EXPECT_EQ(at.state, "root:inner");
}


// The line stops once it has used its budget and hands on the stack it
// started with, whatever the steps did to it meanwhile.
TEST(TokenizerLimits, TimeBudgetStopsTheLineAndKeepsItsStartState) {
    Grammar g;
    g.state("root", {{"^(?:\\()", token("open", "@inner")}, {"^(?:\\])", switchTo("close", "@other")}})
        .state("inner", {{"^(?:\\))", token("close", "@pop")}, {"^(?:.)", token("in")}})
        .state("other", {});
    testsupport::SteppingClock clock;
    tokenizer_limits limits;
    limits.clock = &clock;
    limits.time_budget_seconds = 4.0 / 256;  // three steps
    const auto pushed = run(g.get(), "root", "(abcdef", limits);
    EXPECT_EQ(pushed.outcome, tokenize_outcome::out_of_time);
    EXPECT_EQ(pushed.tokens, "0:1:open 1:1:in 2:1:in");
    EXPECT_EQ(pushed.state, "root");

    const auto popped = run(g.get(), "root:inner", ")]xyz", limits);
    EXPECT_EQ(popped.tokens, "0:1:close 1:1:close 2:1:");
    EXPECT_EQ(popped.state, "root:inner");
}

// A combined match that ran into the retry budget can take most of a second;
// when the line's time is spent by then, the rules are not tried one by one
// as well: the line stops at that position.
TEST(TokenizerLimits, SpentBudgetSkipsTheRuleByRuleRetry) {
    Grammar g;
    fixture::addRetryBudgetRoot(g);
    const std::string line = fixture::retryBudgetLine();
    testsupport::SteppingClock clock;
    tokenizer_limits limits;
    limits.clock = &clock;
    limits.time_budget_seconds = 1.5 / 256;  // spent by the first read inside the step
    ::testing::internal::CaptureStderr();
    const auto cut = run(g.get(), "root", line, limits);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cut.outcome, tokenize_outcome::out_of_time);
    EXPECT_EQ(cut.tokens, "");
    EXPECT_EQ(cut.state, "root");
}

// With no clock given, the budget counts the line's own work on its thread:
// time the thread spends off the core (another process had it, here a
// sleep in the token callback) does not stop a line, work does. The first
// three tokens take 12 ms each; the clock is read within 32 steps.
TEST(TokenizerLimits, BudgetCountsTheThreadsWorkNotTimeOffTheCore) {
    Grammar g;
    g.state("root", {{"^(?:.)", token("c")}});
    struct Case {
        const char* name;
        bool working;
        tokenize_outcome outcome;
    };
    const std::string line(64, 'a');
    for (const Case& c : {Case{"off the core 36 ms", false, tokenize_outcome::complete},
                          Case{"working 36 ms", true, tokenize_outcome::out_of_time}}) {
        tokenizer_limits limits;  // the editor's 20 ms
        struct Pause {
            bool working;
            std::string tokens;
        } pause{c.working, {}};
        state_stack_node* stack = state_stack_from_string("root");
        const tokenize_outcome outcome = tokenize_line_limited(
            g.get(), &stack, line.data(), 0, line.size(), 0,
            [](size_t offset, size_t, const char*, void* user) {
                auto& self = *static_cast<Pause*>(user);
                self.tokens += std::to_string(offset) + ' ';
                if (offset >= 3) return;
                if (!self.working) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(12));
                    return;
                }
                timespec start, now;
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
                do {
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 12000000L);
            },
            &pause, limits);
        state_stack_free(stack);
        EXPECT_EQ(outcome, c.outcome) << c.name << ", tokens " << pause.tokens;
    }
}

}  // namespace
