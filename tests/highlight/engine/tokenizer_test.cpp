/*
 * Runs small grammars, built afresh in each test, through the tokenizer and compares the reported
 * tokens and the final state stack as text. A grammar is filled state by state, then handed to the
 * tokenizer with a line and a starting stack, written bottom state first with colons between.
 * Tokens read offset:length:name with a space between, and the name is empty where no rule
 * matched. Later rules and bytes see the stack left by earlier ones, so checking both results
 * shows when a state change took effect.
 */
#include <gtest/gtest.h>

#include "tests/highlight/engine/fixture_grammar.h"

namespace {

using fixture::Grammar;
using fixture::noToken;
using fixture::run;
using fixture::runLines;
using fixture::substituted;
using fixture::switchTo;
using fixture::token;

TEST(Tokenizer, GrammarWithoutRulesGivesOneTokenPerByte) {
    Grammar g;
    g.state("root", {});
    const auto result = run(g.get(), "root", "ab");
    EXPECT_EQ(result.tokens, "0:1: 1:1:");
    EXPECT_EQ(result.state, "root");
}

// With no byte to consume there is no default token either, although a state without rules would
// give one for every byte.
TEST(Tokenizer, EmptyLineReportsNothingAndKeepsTheStack) {
    Grammar g;
    g.state("root", {{"^(?:x)", token("x", "@comment")}}).state("comment", {});
    const auto result = run(g.get(), "root:comment", "");
    EXPECT_EQ(result.tokens, "");
    EXPECT_EQ(result.state, "root:comment");
}

// The tokenizer gets start 2 and length 3, so it reads "abb". No rule takes the "a" at 2, and "b+"
// takes two bytes at 3: offsets count from the text pointer, not from the start position.
TEST(Tokenizer, OffsetsCountFromTheCallersText) {
    Grammar g;
    g.state("root", {{"^(?:b+)", token("b")}});
    std::string tokens;
    // The stack is passed by address, so the tokenizer can replace its top. The caller still owns
    // it and frees whatever the pointer holds afterwards.
    state_stack_node* stack = state_stack_initial(g.get());
    const char text[] = "xxabb";
    tokenize_line_limited(
        g.get(), &stack, text, 2, 3, 0,
        [](size_t offset, size_t length, const char* token, void* user) {
            *static_cast<std::string*>(user) += std::to_string(offset) + ':' + std::to_string(length) + ':' + token +
                                                ' ';
        },
        &tokens, fixture::untimed());
    EXPECT_EQ(tokens, "2:1: 3:2:b ");
    state_stack_free(stack);
}

TEST(Tokenizer, CasesChooseTheActionInOrder) {
    Grammar g;
    // The first case that holds wins. "x" fails the keyword case, and the negated case fails
    // because its pattern does match, so the last case names it. "y" passes the negated case and
    // never reaches the last one.
    g.state("root",
            {{"^(?:\\w+)", g.cases({g.when(-1, "^(?:if|else)$", substituted(token("keyword.$0"))),
                                    g.when(0, "^(?:x)$", token("not-x"), /*negate=*/true),
                                    g.whenPredicate(-1, case_always, token("x"))})}});
    EXPECT_EQ(run(g.get(), "root", "if x else y").tokens,
              "0:2:keyword.if 2:1: 3:1:x 4:1: 5:4:keyword.else 9:1: 10:1:not-x");
}

TEST(Tokenizer, NestedCasesAndEndOfLine) {
    Grammar g;
    // Serves as the action of an outer case, so choosing it starts a second choice. "cd" ends at
    // 8, the line's length, and gets "last"; "ab" ends at 2 and falls to "word".
    const tokenizer_action atEnd =
        g.cases({g.whenPredicate(-1, case_end_of_line, token("last")), g.whenPredicate(-1, case_always, token("word"))});
    g.state("root", {{"^(?:\\w+)", g.cases({g.when(-1, "^(?:\\d+)$", token("number")),
                                             g.whenPredicate(-1, case_always, atEnd)})}});
    EXPECT_EQ(run(g.get(), "root", "ab 12 cd").tokens, "0:2:word 2:1: 3:2:number 5:1: 6:2:last");
}

TEST(Tokenizer, CaseOnCaptureGroupAndStateParts) {
    Grammar g;
    // Selector 1 reads the rule's first group, so "Foo" is judged by its "F" alone. Selector 100
    // reads the whole state name and 102 its second dotted part: "div" in "tag.div", empty in
    // plain "tag". In "tag.p" that part is "p", which fails both 102 cases and leaves the choice
    // to 100. The rules are found under "tag" whatever follows the dot.
    g.state("root", {{"^(?:(\\w)\\w*)", g.cases({g.when(1, "^(?:[A-Z])$", token("type")),
                                                   g.whenPredicate(-1, case_always, token("identifier"))})},
                     {"^(?:<)", token("delimiter", "@tag.div")}})
        .state("tag", {{"^(?:\\w+)", g.cases({g.when(102, "^(?:div)$", token("in-div")),
                                               g.when(102, "^(?:)$", token("no-part")),
                                               g.when(100, "^(?:tag\\.p)$", token("in-p"))})},
                       {"^(?:>)", token("delimiter", "@pop")}});
    EXPECT_EQ(run(g.get(), "root", "Foo bar<x>").tokens,
              "0:3:type 3:1: 4:3:identifier 7:1:delimiter 8:1:in-div 9:1:delimiter");
    EXPECT_EQ(run(g.get(), "root:tag", "x").tokens, "0:1:no-part");
    EXPECT_EQ(run(g.get(), "root:tag.p", "x").tokens, "0:1:in-p");
}

TEST(Tokenizer, GroupActionsTakeTheGroupsInOrder) {
    Grammar g;
    // Each action takes the next group's text, and a state change in one counts for what follows:
    // "=" enters "value", so the "1" at 4 is a number and pops back to root.
    g.state("root", {{"^(?:(\\w+)(\\s*)(=))", g.groups({token("key"), token(""), token("delimiter", "@value")})},
                     {"^(?:(a)(b*)(c))", g.groups({token("a"), token("b"), substituted(token("c.$1"))})}})
        .state("value", {{"^(?:\\d+)", token("number", "@pop")}});
    const auto assignment = run(g.get(), "root", "k = 1");
    EXPECT_EQ(assignment.tokens, "0:1:key 1:1: 2:1:delimiter 3:1: 4:1:number");
    EXPECT_EQ(assignment.state, "root");
    // The empty group reports nothing; "$1" in a later group reads the rule's group 1.
    EXPECT_EQ(run(g.get(), "root", "ac").tokens, "0:1:a 1:1:c.a");
}

TEST(Tokenizer, RematchChangesStateWithoutConsuming) {
    Grammar g;
    // The rematch reports no token and leaves the position at 0, but still pushes "tag". That
    // state's first rule then takes "<div" whole, including the "<" that was already matched.
    g.state("root", {{"^(?:<)", token("@rematch", "@tag")}})
        .state("tag", {{"^(?:<\\w+)", token("tag")}, {"^(?:>)", token("tag", "@pop")}});
    const auto result = run(g.get(), "root", "<div>x");
    EXPECT_EQ(result.tokens, "0:4:tag 4:1:tag 5:1:");
    EXPECT_EQ(result.state, "root");
}

TEST(Tokenizer, PushAndPopFollowNesting) {
    Grammar g;
    // "@push" stacks the current state once more, so depth counts open parentheses. "(comment (a
    // (b)" opens three and closes one, leaving two comment states above root. In the balanced line
    // the "x" at 19 gets an empty name, which shows that root is on top again.
    g.state("root", {{"^(?:\\(comment)", token("comment", "@comment")}})
        .state("comment", {{"^(?:\\()", token("comment", "@push")},
                           {"^(?:\\))", token("comment", "@pop")},
                           {"^(?:[^()]+)", token("comment")}});
    EXPECT_EQ(run(g.get(), "root", "(comment (a (b)").state, "root:comment:comment");
    EXPECT_EQ(run(g.get(), "root", "(comment (a (b))").state, "root:comment");
    const auto whole = run(g.get(), "root", "(comment (a (b)) c)x");
    EXPECT_EQ(whole.state, "root");
    EXPECT_EQ(whole.tokens.substr(whole.tokens.rfind(' ') + 1), "19:1:");
}

// The stack never becomes empty here: "@popall" drops everything above root, and "@pop" on root
// alone changes nothing.
TEST(Tokenizer, PopAllLeavesTheBottomAndPopKeepsIt) {
    Grammar g;
    g.state("root", {{"^(?:p)", token("p", "@pop")}})
        .state("string", {})
        .state("comment", {{"^(?:x)", token("x", "@popall")}});
    EXPECT_EQ(run(g.get(), "root:string:comment", "x").state, "root");
    EXPECT_EQ(run(g.get(), "root", "p").state, "root");
}

TEST(Tokenizer, SwitchReplacesTheTopState) {
    Grammar g;
    tokenizer_action both = switchTo("y", "@other");
    both.next = "@deep";  // switch_to wins over next
    g.state("root", {})
        .state("mid", {{"^(?:a)", switchTo("x", "@alt")}})
        .state("alt", {{"^(?:b)", both}})
        .state("other", {{"^(?:c)", token("z", "@pop")}, {"^(?:d)", switchTo("w", "alt")}})
        .state("deep", {});
    // A switch keeps the depth: "a" turns "mid" into "alt", then "b" turns that into "other", and
    // root below is untouched.
    EXPECT_EQ(run(g.get(), "root:mid", "ab").state, "root:other");
    EXPECT_EQ(run(g.get(), "root:mid", "abc").state, "root");
    EXPECT_EQ(run(g.get(), "root:mid", "abd").state, "root:alt");  // a name without '@'
}

// A string opened by a quote remembers it in its name; only that quote closes it.
TEST(Tokenizer, QuoteRememberedInTheStateName) {
    Grammar g;
    // The opening quote becomes the second part of the state name, and "$S2" puts it into the
    // case's pattern before matching. In "it's" the state is string." so the apostrophe fails the
    // first case and becomes "string.other", while the double quote pops.
    g.state("root", {{"^(?:[\"'])", substituted(token("string", "@string.$0"))}})
        .state("string", {{"^(?:[\"'])", g.cases({g.whenSubstituted(-1, "^(?:$S2)$", token("string", "@pop")),
                                                   g.whenPredicate(-1, case_always, token("string.other"))})},
                          {"^(?:[^\"']+)", token("string")}});
    const auto result = run(g.get(), "root", "\"it's\" x");
    EXPECT_EQ(result.tokens, "0:1:string 1:2:string 3:1:string.other 4:1:string 5:1:string 6:1: 7:1:");
    EXPECT_EQ(result.state, "root");
    EXPECT_EQ(run(g.get(), "root", "'a\"").state, "root:string.'");
}

// The token is substituted after its own action's state change.
TEST(Tokenizer, TokenReadsTheStateAfterTheChange) {
    Grammar g;
    // "begin" pushes "block.inner" first, so "$S2" gives "inner". "end" pops "block.def" first,
    // and root has no second part, so the name stops after the dot.
    g.state("root", {{"^(?:begin)", substituted(token("t.$S2", "@block.inner"))}})
        .state("block", {{"^(?:end)", substituted(token("keyword.$S2", "@pop"))}});
    EXPECT_EQ(run(g.get(), "root", "begin").tokens, "0:5:t.inner");
    EXPECT_EQ(run(g.get(), "root:block.def", "end").tokens, "0:3:keyword.");
}

TEST(Tokenizer, CaptureSelectorsInGroupWalkReadTheRulesMatch) {
    Grammar g;
    // The second action handles the text "b", yet selector 1 still reads the rule's group 1, "a".
    // At "z" no rule matched, so for the default action group 1 reads as empty.
    g.state("root", {{"^(?:(a)(b))", g.groups({token("first"), g.cases({g.when(1, "^(?:a)$", token("saw-a")),
                                                                         g.whenPredicate(-1, case_always, token("no"))})})}});
    const tokenizer_action byDefault =
        g.cases({g.when(1, "^(?:)$", token("empty-group")), g.whenPredicate(-1, case_always, token("other"))});
    EXPECT_EQ(run(g.get(byDefault), "root", "abz").tokens, "0:1:first 1:1:saw-a 2:1:empty-group");
}

TEST(Tokenizer, StateCarriesAcrossLines) {
    Grammar g;
    // The closing rule stands before the one for any character; the other way round, "*" would be
    // taken alone and the comment would never end.
    g.state("root", {{"^(?:/\\*)", token("comment", "@comment")}, {"^(?:\\w+)", token("identifier")}})
        .state("comment", {{"^(?:\\*/)", token("comment", "@pop")}, {"^(?:.)", token("comment")}});
    // The stack left by one line starts the next, and the empty line passes it on unchanged. It
    // adds nothing between the two bars in the joined tokens.
    const auto result = runLines(g.get(), {"a /* b", "", "c */ d"});
    EXPECT_EQ(result.tokens,
              "0:1:identifier 1:1: 2:2:comment 4:1:comment 5:1:comment |  | 0:1:comment 1:1:comment 2:2:comment 4:1: "
              "5:1:identifier");
    EXPECT_EQ(result.state, "root");
}

}  // namespace
