/*
 * Checks the diagnostic text the tokenizer writes when its trace flag is set. A helper runs one
 * line from the initial stack and captures both output streams, which the tests compare whole, so
 * a changed word or order of steps fails them. Steps go to stdout, and the notice that no rule
 * matched goes to stderr.
 */
#include <gtest/gtest.h>

#include "tests/highlight/engine/fixture_grammar.h"

namespace {

using fixture::Grammar;
using fixture::token;

// The streams are kept apart, so the order of a stdout line relative to a stderr line is not
// recorded.
struct Trace {
    std::string out;
    std::string err;
};

Trace traceLine(const tokenizer_grammar* grammar, const std::string& line) {
    state_stack_node* stack = state_stack_initial(grammar);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // No token callback is given: the trace alone shows what was marked.
    tokenize_line_limited(grammar, &stack, line.data(), 0, line.size(), tokenizer_trace, nullptr, nullptr,
                          fixture::untimed());
    Trace trace{::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    state_stack_free(stack);
    return trace;
}

TEST(TokenizerTrace, DefaultActionStep) {
    Grammar g;
    g.state("root", {});
    const Trace trace = traceLine(g.get(), "x");
    EXPECT_EQ(trace.out, "Line: x\nLine state: root\nPos 0\nMarked token `x`: ``\n");
    EXPECT_EQ(trace.err, "NO MATCH, using default action\n");
}

TEST(TokenizerTrace, RulesGroupsAndCases) {
    Grammar g;
    // Each group is a step of its own, with its own state and position lines. The walk is reported
    // finished once the last group is taken, before that group's cases are tested. Selector -1
    // reads the group's text, "b", not the whole match "ab".
    g.state("root", {{"^(?:z)", token("z")},
                     {"^(?:(a)(b))", g.groups({token("A"), g.cases({g.when(-1, "^(?:b)$", token("B"))})})}});
    const Trace trace = traceLine(g.get(), "ab");
    EXPECT_EQ(trace.out,
              "Line: ab\n"
              "Line state: root\n"
              "Pos 0\n"
              "Testing pattern 1/2: ^(?:z)\n"
              "Testing pattern 2/2: ^(?:(a)(b))\n"
              "Pattern 2/2 succeeded: ^(?:(a)(b))\n"
              "Matched: ab\n"
              "Group `1`: `a`\n"
              "Group `2`: `b`\n"
              "Line state: root\n"
              "Pos 0\n"
              "Marked token `a`: `A`\n"
              "Line state: root\n"
              "Pos 1\n"
              "Finished group matching\n"
              "Testing case 1/1, scrutinee: b\n"
              "Marked token `b`: `B`\n");
    EXPECT_EQ(trace.err, "");
}

// The flags value is 2 rather than 0, so the test also shows that another bit does not turn
// tracing on.
TEST(TokenizerTrace, NothingWithoutTheFlag) {
    Grammar g;
    g.state("root", {});
    state_stack_node* stack = state_stack_initial(g.get());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    tokenize_line(g.get(), &stack, "x", 0, 1, 2, nullptr, nullptr);  // bit 0 clear
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    state_stack_free(stack);
}

}  // namespace
