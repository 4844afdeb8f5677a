// Rules with alternatives, nested groups and look-ahead whose action reads
// only the match's length are walked without Oniguruma: wherever the walk
// answers, the library must give the same match, within the retries the walk
// counted for it, which stay within those the work bound charges nothing for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "highlight/engine/pattern_form.h"
#include "highlight/engine/regex_layer.h"
#include "highlight/engine/walked_rule.h"

namespace {

struct Walkable {
    const char* pattern;
    const char* alphabet;  // random subjects are drawn from these bytes
    bool captures = false;  // the groups' regions are kept and compared too
};

class WalkedRules : public ::testing::TestWithParam<Walkable> {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

// A CSS-like name: a letter or an escape, then word bytes or escapes.
#define NAME "-?-?([a-zA-Z]|(\\\\(([0-9a-fA-F]{1,6}\\s?)|[^\\[0-9a-fA-F])))([\\w\\-]|(\\\\(([0-9a-fA-F]{1,6}\\s?)|[^\\[0-9a-fA-F])))*"

const Walkable walkable[] = {
    {"^(?:(em|ex|vm|vmin|vmax|s|ms|%)?)", "emxvinas%s "},
    {"^(?:-?(\\d*?\\.)?\\d+([eE][\\-+]?\\d+)?)", "0129.eE-+ x"},
    {"^(?:#[0-9a-fA-F_]+(?!\\w))", "#0aF_gx ;"},
    {"^(?:(?=}))", "}a "},
    {"^(?:(?:" NAME ")\\()", "ab-_1\\0f[( :"},
    {"^(?:(\\.|#(?=[^{])|%|((?:" NAME "))|:)+)", "ab-.#%:{ \\0["},
    {"^(?:[*_]?(?:" NAME ")(?:[ \t\n]*?):(?=(\\s|\\d|[^{;}]*?[;}])))", "ab-_*:; }{1 \t\\f"},
    {"^(?:(?:ab|a)c)", "abc"},
    {"^(?:a*?b|a+)", "ab"},
    {"^(?:(?:a|b)*+b)", "ab"},
    {"^(?:(?>a|ab)c)", "abc"},
    {"^(?:x{2,4}y?)", "xy"},
    {"^(?:x{3}|x{,2}z)", "xz"},
    {"^(?:(?!ab)[a-c]+$)", "abc\n\x80"},
    {"^(?:[^\\\\\"]+$)", "a\\\"\n\x80\xC3\xA9"},
    {"^(?:\"(?:[^\"\\\\]|\\\\.)*\")", "\"\\ab"},
    // A caret past the start holds after a line feed only.
    {"^(?:(^#.*$))", "#a\n"},
    {"^(?:a\n^b|^\n)", "ab\n"},
    {"^(?:a*^b|a\n?^a)", "ab\n"},
    // Nor at the subject's end, even after a line feed.
    {"^(?:a\n^|a)", "a\n"},
    {"^(?:(a\n^)?a?\n?)", "a\n", true},
    // A dollar holds before a line feed or at the end, wherever it stands.
    {"^(?:a$\nb|a(?:$|c))", "abc\n"},
    // Groups kept: the last turn of a loop, a group a later turn leaves out,
    // a group given back when the walk returns past it, one never taken.
    {"^(?:(?:(a)|b)+c)", "abc", true},
    {"^(?:(a|ab)(c|bcd)(d*))", "abcd", true},
    {"^(?:(x)?(a+)+?(a)b|(y))", "aabxy", true},
    {"^(?:(a)b|(a*)c|a(d)?)", "abcd", true},
    {"^(?:(\\*[ ]?)+\\s*$)", "* \n\t", true},
    {"^(?:^\\s*([\\*\\-+:]|\\d+?\\.)\\s)", "*-+:1. \t", true},
    {"^(?:(!?\\[)((?:[^\\]\\\\]|(?:\\\\(?:(?:[\\\\`*_\\[\\]{}()#+\\-\\.!]))))*)(\\]\\([^\\)]+?\\)))", "![]()\\a*",
     true},
    {"^(?:(\".*?\"|'.*?'|.*?)([ \t]*?)(:)( |$))", "\"'a: \t\n", true},
    {"^(?:\"([^\"\\\\]|\\\\.)*$)", "\"\\ab\n", true},
};

// One subject in four of an alphabet with a line feed ends with one, where
// a caret stands apart.
std::string randomSubject(std::mt19937& random, const std::string& alphabet) {
    std::uniform_int_distribution<size_t> length(0, 24), pick(0, alphabet.size() - 1), quarter(0, 3);
    std::string subject;
    for (size_t n = length(random); n > 0; --n) subject += alphabet[pick(random)];
    if (alphabet.find('\n') != std::string::npos && quarter(random) == 0) subject += '\n';
    return subject;
}

TEST_P(WalkedRules, AnswerAsTheLibraryWithinTheRetriesCounted) {
    const Walkable& rule = GetParam();
    const auto walked = walked_rule_read(pattern_read(rule.pattern), rule.captures);
    ASSERT_NE(walked, nullptr) << rule.pattern;
    regex_handle* handle = regex_compile(rule.pattern);
    std::mt19937 random(40);
    match_buffer native, library;
    unsigned answered = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string subject = randomSubject(random, rule.alphabet);
        for (size_t start = 0; start <= subject.size(); ++start) {
            size_t counted = 0;
            const simple_outcome outcome =
                walked_rule_match(*walked, subject.data(), subject.size(), start, native, &counted);
            if (outcome == simple_outcome::ask_library) continue;
            ++answered;
            ASSERT_LE(counted, walk_most_cost);
            // A limit of 0 is the library's own: 1 is the least to ask for.
            match_call_limits asCounted{std::max<size_t>(counted, 1)};
            const regex_outcome bounded =
                regex_match_unreported(handle, subject.data(), subject.size(), start, &asCounted);
            ASSERT_NE(bounded, regex_outcome::over_limit)
                << '"' << subject << "\" at " << start << ": more retries than the " << counted << " counted";
            const bool matched = regex_match_into(handle, subject.data(), subject.size(), start, library);
            ASSERT_EQ(outcome == simple_outcome::matched, matched) << '"' << subject << "\" at " << start;
            if (!matched) continue;
            ASSERT_EQ(native.length(), library.length()) << '"' << subject << "\" at " << start;
            if (!rule.captures) continue;
            ASSERT_EQ(native.view.count, library.view.count);
            for (int32_t g = 1; g < library.view.count; ++g) {
                ASSERT_EQ(native.view.begin[g], library.view.begin[g]) << g << " in \"" << subject << "\" at " << start;
                ASSERT_EQ(native.view.end[g], library.view.end[g]) << g << " in \"" << subject << "\" at " << start;
            }
        }
    }
    // The walk answers nearly everywhere: asking the library is the exception.
    EXPECT_GT(answered, 10000u);
    regex_free(handle);
}

INSTANTIATE_TEST_SUITE_P(Patterns, WalkedRules, ::testing::ValuesIn(walkable));

TEST(WalkedRuleRefusals, PatternsWhoseMatchTheWalkCannotTellAreLeftToTheLibrary) {
    const char* refused[] = {
        "^(?:(a)\\1)",         // back-reference
        "^(?:(?<=a)b)",        // look-behind
        "^(?:(?<n>a)b)",       // named group
        "^(?:(?i)ab)",         // options
        "^(?:(a?)*b)",         // a repeated group that can match empty
        "^(?:\xC3\xA9+)",      // a character beyond ASCII
        "^(?:\\bab)",          // an anchor
        "^(?:a{1,3}?b)",       // an interval written lazy, which Ruby's syntax reads otherwise
        "^(?:a{1,40})",        // an interval too long to write out
        "^(?:(?=a)*b)",        // a repeated look-ahead
        "(?:ab)",              // not anchored as a rule
    };
    for (const char* pattern : refused) EXPECT_EQ(walked_rule_read(pattern_read(pattern)), nullptr) << pattern;
    // Groups whose regions would be wanted where the library keeps them by
    // rules of its own; walked where only the length counts.
    const char* refusedWithGroups[] = {
        "^(?:(?=(a))a)",   // in a look-ahead
        "^(?:(?>(a)|b)c)",  // in an atomic group
        "^(?:(?:(a)b)++)",  // in a possessive repeat
        "^(?:(a)++b|a)",    // repeated possessively itself
    };
    for (const char* pattern : refusedWithGroups) {
        EXPECT_EQ(walked_rule_read(pattern_read(pattern), true), nullptr) << pattern;
        EXPECT_NE(walked_rule_read(pattern_read(pattern)), nullptr) << pattern;
    }
}

TEST(WalkedRuleBytes, AByteBeyondAsciiOrAWalkOfTooManyRetriesIsLeftToTheLibrary) {
    tokenizer_init();
    const auto name = walked_rule_read(pattern_read("^(?:[a-z]+(?:-[a-z]+)*:)"));
    ASSERT_NE(name, nullptr);
    match_buffer match;
    const std::string wide = "caf\xC3\xA9:";
    EXPECT_EQ(walked_rule_match(*name, wide.data(), wide.size(), 0, match), simple_outcome::ask_library);
    // A lone continuation byte is a character of its own, not the end.
    const auto toLineEnd = walked_rule_read(pattern_read("^(?:[^\\\\\"]+$)"));
    ASSERT_NE(toLineEnd, nullptr);
    const std::string cut = "ab\x80";
    EXPECT_EQ(walked_rule_match(*toLineEnd, cut.data(), cut.size(), 0, match), simple_outcome::ask_library);
    const std::string plain = "font-size:";
    ASSERT_EQ(walked_rule_match(*name, plain.data(), plain.size(), 0, match), simple_outcome::matched);
    EXPECT_EQ(match.length(), 10);

    // Each byte of a lazy run tries the way out first, which fails at once,
    // and the last try fails twice more: so many bytes, so many retries.
    const auto lazy = walked_rule_read(pattern_read("^(?:a[a-z]*?;)"));
    ASSERT_NE(lazy, nullptr);
    const std::string shortRun = "a" + std::string(walk_most_cost - 2, 'b');
    EXPECT_EQ(walked_rule_match(*lazy, shortRun.data(), shortRun.size(), 0, match), simple_outcome::none);
    const std::string longRun = "a" + std::string(walk_most_cost - 1, 'b');
    EXPECT_EQ(walked_rule_match(*lazy, longRun.data(), longRun.size(), 0, match), simple_outcome::ask_library);

    // A greedy run whose way out could start at each byte (the line's end
    // may follow any) saves a choice at each: none is come back to where the
    // run ends the match, each is where what follows fails.
    const auto toEnd = walked_rule_read(pattern_read("^(?:[a-z]+$)"));
    ASSERT_NE(toEnd, nullptr);
    const std::string longWord(walk_most_steps / 4, 'a');
    EXPECT_EQ(walked_rule_match(*toEnd, longWord.data(), longWord.size(), 0, match), simple_outcome::matched);
    const std::string within = std::string(walk_most_cost - 1, 'a') + ";";
    EXPECT_EQ(walked_rule_match(*toEnd, within.data(), within.size(), 0, match), simple_outcome::none);
    const std::string past = std::string(walk_most_cost, 'a') + ";";
    EXPECT_EQ(walked_rule_match(*toEnd, past.data(), past.size(), 0, match), simple_outcome::ask_library);

    // A choice left out since it cannot start with the byte (here the way
    // past "a?" at an "a") counts too where the walk comes back past it:
    // the library may have saved it, and would fail there at once.
    const auto pairs = walked_rule_read(pattern_read("^(?:(?:a?b)+$)"));
    ASSERT_NE(pairs, nullptr);
    std::string matched, few, many;
    for (unsigned i = 0; i < walk_most_steps / 8; ++i) matched += "ab";
    for (unsigned i = 0; i < walk_most_cost / 2 - 2; ++i) few += "ab";
    for (unsigned i = 0; i < walk_most_cost / 2; ++i) many += "ab";
    EXPECT_EQ(walked_rule_match(*pairs, matched.data(), matched.size(), 0, match), simple_outcome::matched);
    few += ";", many += ";";
    EXPECT_EQ(walked_rule_match(*pairs, few.data(), few.size(), 0, match), simple_outcome::none);
    EXPECT_EQ(walked_rule_match(*pairs, many.data(), many.size(), 0, match), simple_outcome::ask_library);
}

}  // namespace
