/*
 * Checks what linear_pattern, leading_possessive_run and skippable_run make of a pattern, first
 * against expected text in tables and then, for the rewrite and the skippable runs, by matching.
 * The matching tests build short texts over a case's alphabet and try the positions in each, so a
 * difference is reported with the text and position that show it. The two suites that compile
 * patterns call tokenizer_init before their first test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/engine/pattern_rewrite.h"
#include "highlight/engine/regex_layer.h"

namespace {

struct RewriteCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only characters
    // gtest accepts there.
    const char* name;
    const char* pattern;
    const char* linear;  // what it becomes; the pattern itself when left alone
    const char* alphabet;  // texts over these characters tell the two apart
};

// Every text of up to seven characters over the alphabet.
std::vector<std::string> textsOver(const std::string& alphabet) {
    std::vector<std::string> texts{""};
    for (size_t begin = 0, length = 0; length < 7; ++length) {
        // Fixed before the loop adds texts, or the loop would chase its own additions. Each round
        // extends just the texts of the last length: three characters give 1 + 3 + 9 and so on up
        // to 2187, 3280 texts in all.
        const size_t end = texts.size();
        for (size_t i = begin; i < end; ++i) {
            for (const char ch : alphabet) texts.push_back(texts[i] + ch);
        }
        begin = end;
    }
    return texts;
}

class PatternRewrite : public ::testing::TestWithParam<RewriteCase> {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

TEST_P(PatternRewrite, RewritesOnlyProvablyEquivalentPairs) {
    EXPECT_EQ(linear_pattern(GetParam().pattern), GetParam().linear);
}

// Every text of up to seven characters over the alphabet, matched at every
// position: the rewrite gives the same regions, captures included.
TEST_P(PatternRewrite, MatchesExactlyAsTheWrittenPattern) {
    const RewriteCase& c = GetParam();
    regex_handle* written = regex_compile(c.pattern);
    regex_handle* linear = regex_compile(linear_pattern(c.pattern).c_str());
    const std::vector<std::string> texts = textsOver(c.alphabet);
    match_buffer a;
    match_buffer b;
    for (const std::string& text : texts) {
        // The end of the text is a start too, since a pattern may match empty there: "ab" is tried
        // at 0, 1 and 2.
        for (size_t start = 0; start <= text.size(); ++start) {
            const bool matchedA = regex_match_into(written, text.data(), text.size(), start, a);
            const bool matchedB = regex_match_into(linear, text.data(), text.size(), start, b);
            ASSERT_EQ(matchedA, matchedB) << text << " at " << start;
            if (!matchedA) continue;
            ASSERT_EQ(a.view.count, b.view.count);
            for (int32_t g = 0; g < a.view.count; ++g) {
                ASSERT_EQ(a.view.begin[g], b.view.begin[g]) << text << " at " << start << " group " << g;
                ASSERT_EQ(a.view.end[g], b.view.end[g]) << text << " at " << start << " group " << g;
            }
        }
    }
    regex_free(written);
    regex_free(linear);
}

// Two neighbouring runs merge where the second takes all the first does: \d*\d+ becomes one \d
// run, so a failure no longer tries each split of the digits. A run turns possessive or lazy only
// where what follows cannot start with its own characters. In a[a-c]+b the b belongs to the class,
// so the run stays greedy: on "abbb" it ends at 4, while a lazy run would end at 3 and a
// possessive one would not match. Entries with the same text twice must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternRewrite,
    ::testing::Values(
        RewriteCase{"SameClassStarThenPlus", "^(?:\\d*\\d+[eE]([\\-+]?\\d+)?)", "^(?:\\d++[eE]([\\-+]?\\d+)?)",
                    "1e-x"},
        RewriteCase{"LiteralInsideNegatedClass", "^(?:\\{+[^}]+\\}+)", "^(?:\\{[^}]++\\}+)", "{}a"},
        RewriteCase{"RunFollowedByOneOfItsOwnStaysGreedy", "^(?:a+[a-c]+b)", "^(?:a[a-c]+b)", "abcd"},
        RewriteCase{"RunFollowedByAnOptionalStaysGreedy", "^(?:1+\\d+e?)", "^(?:1\\d+e?)", "12e"},
        RewriteCase{"PlusThenStarKeepsOneCharacter", "^(?:\\/\\/+.*)", "^(?:\\/\\/.*)", "/a"},
        RewriteCase{"StarThenStar", "^(?:a*[a-c]*(b))", "^(?:[a-c]*(b))", "abc"},
        RewriteCase{"FollowedByAnAlternation", "^(?:x+[x-z]+(y|zz)$)", "^(?:x[x-z]+(y|zz)$)", "xyz"},
        RewriteCase{"DisjointRunsAfterLiteralsBecomePossessiveTheRestLazy", "^(?:a*b+c)", "^(?:a*+b+?c)", "abc"},
        RewriteCase{"RunBeforeALookaheadForAnotherCharacter", "^(?:[a-c]+(?=:)(:))", "^(?:[a-c]++(?=:)(:))", "ab:"},
        RewriteCase{"RunBeforeAGroupWithAlternativesStays", "^(?:a+(?:b|a))", "^(?:a+(?:b|a))", "ab"},
        RewriteCase{"RunBeforeANegativeLookaheadStays", "^(?:a+(?!b)c)", "^(?:a+(?!b)c)", "abc"},
        RewriteCase{"RunAtTheEndOfAGroup", "^(?:(#\\{)([^}]*)(\\}))", "^(?:(#\\{)([^}]*?)(\\}))", "#{}a"},
        RewriteCase{"RunAtTheEndOfALookaheadStays", "^(?:(?=(a*))a)", "^(?:(?=(a*))a)", "ab"},
        RewriteCase{"OverlappingRunsStay", "^(?:[ab]*[bc]+c)", "^(?:[ab]*[bc]+c)", "abc"},
        RewriteCase{"LazyFirstRun", "^(?:\\d*?\\d+e)", "^(?:\\d*?\\d+?e)", "1e"},
        RewriteCase{"PossessiveSecondRun", "^(?:\\d*\\d++e)", "^(?:\\d*\\d++e)", "1e"},
        RewriteCase{"CapturedRunIsNotMerged", "^(?:(\\d)*\\d+e)", "^(?:(\\d)*\\d+?e)", "1e"},
        RewriteCase{"IntervalIsNotMerged", "^(?:a{2}a+b)", "^(?:a{2}a+?b)", "ab"},
        RewriteCase{"InsideAClass", "^(?:[a*a+]b)", "^(?:[a*a+]b)", "a*+b"},
        RewriteCase{"CaseOptionChangesTheClass", "^(?:(?i)a+[^A]+b)", "^(?:(?i)a+[^A]+b)", "aAb"},
        RewriteCase{"RunAfterALiteralAndAGroupOpening", "^(?:x(\\d*)\\.)", "^(?:x(\\d*+)\\.)", "x1."},
        RewriteCase{"OptionalRunOfOtherCharactersIsSteppedOver", "^(?:(^\\w+)(\\s*)(=))",
                    "^(?:(^\\w++)(\\s*?)(=))", "a =\t"},
        RewriteCase{"OptionalRunOfTheSameCharactersIsNot", "^(?:(\\w+)(\\d*)=)", "^(?:(\\w+)(\\d*?)=)", "a1="},
        RewriteCase{"QuantifiedOpeningKeepsTheRunLazy", "^(?:\\s{0,3}#+x)", "^(?:\\s{0,3}#+?x)", " #x"},
        RewriteCase{"AnchorAfterALiteralKeepsTheRunLazy", "^(?:a^b*c)", "^(?:a^b*?c)", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RunCase {
    const char* name;
    const char* pattern;
    // When false, opening and atom are not compared, so their values in the table do not matter.
    bool found;
    const char* opening;
    const char* atom;
    const char* alphabet = "";  // texts over these characters try a proof
};

using RunReader = bool (*)(const std::string& pattern, std::string& opening, std::string& atom);

void expectReading(RunReader read, const RunCase& c) {
    // Neither value is expected by a table entry, so a reader that returns true without setting
    // its outputs fails, even where the opening should be empty.
    std::string opening = "unset";
    std::string atom = "unset";
    ASSERT_EQ(read(c.pattern, opening, atom), c.found);
    if (!c.found) return;
    EXPECT_EQ(opening, c.opening);
    EXPECT_EQ(atom, c.atom);
}

class LeadingRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(LeadingRun, GivesTheLiteralsBeforeAPossessiveRunAndItsAtom) { expectReading(leading_possessive_run, GetParam()); }

// The opening is plain text with the escapes removed, so <\/ gives "</", and anchors and group
// openings before the run add nothing to it. A quantified piece or a class in front has no single
// fixed text, so a?b++c and [ab]c++d give no run.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingRun,
    ::testing::Values(RunCase{"AfterOneLiteral", "^(?:\\{[^}]++\\}+)", true, "{", "[^}]"},
                      RunCase{"InsideGroupsAfterAnAnchor", "^(?:(^\\w++)(\\s*?)(\\=))", true, "", "\\w"},
                      RunCase{"EscapedLiteralsThenAStarRun", "^(?:<\\/(\\d*+)\\.)", true, "</", "\\d"},
                      RunCase{"GreedyRunIsNotOne", "^(?:\\{[^}]+\\})", false, "", ""},
                      RunCase{"LazyRunIsNotOne", "^(?:\\d*?\\.)", false, "", ""},
                      RunCase{"AfterAQuantifiedPiece", "^(?:a?b++c)", false, "", ""},
                      RunCase{"AfterAClass", "^(?:[ab]c++d)", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class SkippableRun : public ::testing::TestWithParam<RunCase> {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

TEST_P(SkippableRun, GivesTheLiteralsAndTheAtomOfTheRun) { expectReading(skippable_run, GetParam()); }

// Every text of up to seven characters over the alphabet: where the pattern
// fails at p with its literals there, it fails at every later p' where its
// literals stand and the atom takes each character from p + their length up
// to p' + their length (and the one at p' when there are none), as the
// tokenizer then leaves it out.
TEST_P(SkippableRun, FailsWhereverItIsLeftOut) {
    const RunCase& c = GetParam();
    std::string opening;
    std::string atom;
    // A pattern that is not skippable has nothing left out, so there is nothing to try.
    if (!skippable_run(c.pattern, opening, atom)) return;
    regex_handle* pattern = regex_compile(c.pattern);
    // Tells whether the atom takes one whole character. The loop below passes single bytes, so
    // alphabets have to stay ASCII.
    regex_handle* one = regex_compile(("\\A(?:" + atom + ")\\z").c_str());
    match_buffer match;
    const std::string alphabet = c.alphabet;
    const std::vector<std::string> texts = textsOver(alphabet);
    std::string takes;
    for (const char ch : alphabet) {
        if (regex_match_into(one, &ch, 1, 0, match)) takes += ch;
    }
    const size_t literals = opening.size();
    size_t tried = 0;
    for (const std::string& text : texts) {
        for (size_t p = 0; p < text.size(); ++p) {
            // An empty opening stands everywhere. Near the end compare sees a shorter piece, which
            // differs from the opening.
            if (text.compare(p, literals, opening) != 0) continue;
            if (regex_match_into(pattern, text.data(), text.size(), p, match)) continue;
            for (size_t later = p + 1; later < text.size(); ++later) {
                // One past the last character the atom must take. With opening "1" and "1a1g", p =
                // 0 and later = 2 give need = 3, so the characters at 1 and 2 are checked. Without
                // literals the one at later is added, as the run itself has to start there.
                const size_t need = later + literals + (literals == 0 ? 1 : 0);
                bool along = need <= text.size();
                for (size_t i = p + literals; along && i < need; ++i) along = takes.find(text[i]) != std::string::npos;
                // The checked stretch only grows with later, so once it fails no further position
                // can pass. A missing opening, below, rules out just that one position.
                if (!along) break;
                if (text.compare(later, literals, opening) != 0) continue;
                ++tried;
                ASSERT_FALSE(regex_match_into(pattern, text.data(), text.size(), later, match))
                    << text << " fails at " << p << " but matches at " << later;
            }
        }
    }
    // Without this a case whose alphabet never reaches the check above would pass having proved
    // nothing.
    EXPECT_GT(tried, 0u);
    regex_free(pattern);
    regex_free(one);
}

// The opening holds only the literals right before the run: (!?\[) gives "[", without the optional
// mark. Optional blanks before #+ are stepped over because the run cannot take them. In <\/(\w+)
// the run never takes '<', so no later opening could lie within it and the pattern is refused. A
// refusal does not mean that skipping would lose a match: where a{2,}b fails, it also fails
// further along the same a's, yet intervals are declined. Entries marked true need an alphabet
// that lets the pattern fail and its opening recur along the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkippableRun,
    ::testing::Values(
        RunCase{"LeadingBlanks", "^(?:^\\s*(=+|\\-+)\\s*$)", true, "", "\\s", " =-x"},
        RunCase{"PossessiveLeadingBlanks", "^(?:^\\s*+((\\*[ ]?)+)\\s*$)", true, "", "\\s", " *x"},
        RunCase{"OptionalAtomBeforeTheRunTakesNone", "^(?:^(\\s{0,3})(#+)((?:[^\\\\#]|\\\\[#\\\\])+)((?:#+)?))",
                 true, "", "#", " #\\a"},
        RunCase{"GroupRunAfterLiterals", "^(?:(!?\\[)((?:[^\\]\\\\]|\\\\[\\]\\\\])*)(\\]))", true, "[", "[^\\]\\\\]",
                 "![]\\"},
        // From a start one character on, "\\." reads the text out of step:
        // only places the lone alternative passes are left out.
        RunCase{"GroupRunOfTwoCharacterAlternatives", "^(?:a(?:[^\"\\\\]|\\\\.)*\"x)", true, "a", "[^\"\\\\]",
                 "a\"\\x"},
        RunCase{"RunInsideAGroupThenOptionalRun", "^(?:(^\\w++)(\\s*?)(\\=))", true, "", "\\w", "a =1"},
        RunCase{"LiteralsThenAPlusRun", "^(?:(xy)(\\w+)\\s*>)", true, "xy", "\\w", "xy >"},
        RunCase{"LookaheadAfterTheRun", "^(?:1[0-9a-f]+(?!\\w))", true, "1", "[0-9a-f]", "1ag#"},
        RunCase{"LiteralTheRunNeverTakes", "^(?:<\\/(\\w+)\\s*>)", false, "", ""},
        RunCase{"WordBoundaryAfterTheRun", "^(?:\\s*\\bx)", false, "", ""},
        RunCase{"LookBehindAfterTheRun", "^(?:a*(?<=a)b)", false, "", ""},
        RunCase{"BackReferenceAfterTheRun", "^(?:(a)*\\1b)", false, "", ""},
        RunCase{"AnchorAfterTheRun", "^(?:a*^b)", false, "", ""},
        RunCase{"AlternativeToTheRun", "^(?:a*b|c)", false, "", ""},
        RunCase{"AlternativeInAGroupAroundTheRun", "^(?:(a*b|c)d)", false, "", ""},
        RunCase{"RepeatedGroupAroundTheRun", "^(?:(a*b)+c)", false, "", ""},
        RunCase{"OptionalAtomThatTakesTheRunsCharacters", "^(?:\\w?\\d*x)", false, "", ""},
        RunCase{"OptionalAtomAfterALiteral", "^(?:x\\s?a*b)", false, "", ""},
        RunCase{"AlternativesStartingAlike", "^(?:(?:a|ab)*c)", false, "", ""},
        RunCase{"AlternativeWithARepeat", "^(?:(?:a|b+c)*d)", false, "", ""},
        RunCase{"NoLoneAlternative", "^(?:(?:ab|cd)*e)", false, "", ""},
        RunCase{"IntervalRun", "^(?:a{2,}b)", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
