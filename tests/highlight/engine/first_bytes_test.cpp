// The bytes a pattern can start with: never fewer than Oniguruma finds, and
// few enough that skipping pays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/engine/first_bytes.h"
#include "highlight/engine/regex_layer.h"

namespace {

// Tests the sets of bytes with which a pattern can begin, and those that can come second, mostly
// through tables of patterns with hand-picked bytes. For first bytes Oniguruma serves as a second
// judge: each byte is tried in front of many tails, and whatever it accepts must be in the
// computed set. A set may be larger than needed but never smaller, because a missing byte would
// make a caller skip a real match. The byte lists end at their NUL, so byte 0 is not examined.
struct Reading {
    const char* name;
    const char* pattern;
    const char* starts;     // bytes that must be in the set
    const char* never;      // bytes that must not be
};

class FirstBytes : public ::testing::TestWithParam<Reading> {
protected:
    // Runs once, ahead of the suite's first test and so before any pattern is compiled through
    // regex_compile.
    static void SetUpTestSuite() { tokenizer_init(); }
};

// Texts after the first byte, so that a pattern gets the chance to match
// with whatever it needs next.
const std::vector<std::string> tails = {"",      "a",     "aa",   "ab_",  " x",   "1",    "__x__",
                                        "**x**", "x*",    "{x}",  "\xC3\xA9", "K", "s", "\\",
                                        "=",     "-->",   "x\"",  "/",    "\t",   "\xE2\x84\xAA"};

// Every byte Oniguruma lets the pattern start with, anchored at the start.
std::string bytesOnigurumaStartsWith(const char* pattern) {
    regex_handle* handle = regex_compile(pattern);
    std::string found;
    for (int b = 1; b < 256; ++b) {
        for (const std::string& tail : tails) {
            // The tail matters when a pattern needs more than its first byte: "#(?=[^{])" fails on
            // "#" alone but matches "#a", so '#' is found only through a tail.
            const std::string text = std::string(1, static_cast<char>(b)) + tail;
            match_result* match = regex_match_at(handle, text.data(), text.size(), 0);
            // An empty match does not count, as it says nothing about the byte: "a*" matches
            // before 'b' without taking it. A pattern that is only a look-ahead thus yields no
            // bytes here and is checked by its lists alone.
            const bool starts = match != nullptr && match->end[0] > 0;
            match_result_free(match);
            if (starts) {
                found += static_cast<char>(b);
                // One tail that works settles the byte; going on would add it to the result again.
                // The match has already been freed at this point.
                break;
            }
        }
    }
    regex_free(handle);
    return found;
}

TEST_P(FirstBytes, HoldsEveryByteOnigurumaStartsWithAndLeavesOutTheOthers) {
    const Reading& r = GetParam();
    const byte_set set = pattern_first_bytes(r.pattern);
    // The comparison runs one way only. A byte Oniguruma did not accept may still be in the set,
    // since the tails are a sample and cannot prove that no text works. Only the never list limits
    // how large the set may get.
    for (const char c : bytesOnigurumaStartsWith(r.pattern)) {
        // The cast is needed where char is signed: 0xC3 would otherwise become a negative index.
        EXPECT_TRUE(set.test(static_cast<unsigned char>(c))) << "misses byte " << int(static_cast<unsigned char>(c));
    }
    for (const char* c = r.starts; *c != '\0'; ++c) EXPECT_TRUE(set.test(static_cast<unsigned char>(*c))) << *c;
    // An empty list skips this check, as in the rows where the set is expected to hold every byte.
    for (const char* c = r.never; *c != '\0'; ++c) EXPECT_FALSE(set.test(static_cast<unsigned char>(*c))) << *c;
}

// The rows follow from what may be empty. In "\s*>+" the blanks can be absent, so '>' joins them,
// while "a{1,2}b" needs an 'a' and keeps 'b' out. "a*" can match nothing, so any byte may stand at
// its start. Ignoring case, 'k' also equals the Kelvin sign, whose UTF-8 form begins with 0xE2, so
// that byte belongs in the set. Each name becomes part of a test name and must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FirstBytes,
    ::testing::Values(
        Reading{"Literal", "^(?:abc)", "a", "bA "},
        Reading{"AlternativesAndGroups", "^(?:(x)|y|(?:z|(w)))", "xyzw", "a"},
        Reading{"OptionalPrefixLetsTheNextItemStart", "^(?:\\s*>+)", " \t>", "a"},
        Reading{"IntervalFromZeroIsOptional", "^(?:a{0,2}b)", "ab", "c"},
        Reading{"IntervalWithoutLowerIsOptional", "^(?:a{,2}b)", "ab", "c"},
        Reading{"IntervalFromOneIsNot", "^(?:a{1,2}b)", "a", "b"},
        Reading{"BraceThatIsNoIntervalIsALiteral", "^(?:\\{+[^}]+\\}+)", "{", "}a"},
        Reading{"BraceAfterAnAtomStaysLiteral", "^(?:a?{x)", "a{", "x"},
        Reading{"CaseInsensitiveGroup", "^(?:(?i:select))", "sS", "e"},
        Reading{"CaseInsensitiveSwitchHoldsToTheGroupsEnd", "^(?:x?(?i)a|b)", "xaAbB", "c"},
        Reading{"CaseInsensitiveKelvinSign", "^(?:(?i)k)", "kK\xE2", ""},
        Reading{"CaseSwitchedOffAgain", "^(?:(?i)(?-i)a)", "a", "A"},
        Reading{"ZeroWidthAssertionsAreSkipped", "^(?:\\b_[^_]+_\\b)", "_", "a"},
        Reading{"LookAheadAfterTheFirstByteIsSkipped", "^(?:#(?=[^{])|x(?!y))", "#x", "{y"},
        Reading{"LeadingLookAheadStartsWhereItsBodyStarts", "^(?:(?=[}\\]]))", "}]", "a{"},
        Reading{"LeadingNegativeLookAheadAddsItsBody", "^(?:(?!ab)[a-c])", "abc", "d"},
        Reading{"LeadingLookAheadThatMayMatchEmptyMeansEveryByte", "^(?:(?=x*)y)", "xya", ""},
        Reading{"LeadingLookAheadScanningAnyByteMeansEveryByte", "^(?:(?=.*;)x)", "x;a", ""},
        Reading{"LookBehindIsSkipped", "^(?:(?<!a)b|(?<=c)d)", "bd", "ac"},
        Reading{"ManyAlternativesMeanEveryByte",
                "^(?:a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z|A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|"
                "W|X|Y|Z|0|1|2|3|4|5|6|7|8|9|_|-|=|;)",
                "a;!", ""},
        Reading{"EmptyMatchMeansEveryByte", "^(?:a*)", "a b", ""},
        Reading{"WordClassTakesHighBytes", "^(?:\\w+)", "aZ_9\xC3", " -"},
        Reading{"DigitClass", "^(?:\\d)", "09", "a"},
        Reading{"SpaceClass", "^(?:\\s)", " \t\n\x0b\x0c\r", "a"},
        Reading{"NegatedClass", "^(?:[^a-z\"])", "A \xC3", "am\""},
        Reading{"NegatedClassOfNegatedEscapeIsEveryByte", "^(?:[^\\W])", "a", ""},
        Reading{"NegatedSpaceIsEveryByte", "^(?:[^\\s])", "a", ""},
        Reading{"NegatedPosixBracketIsEveryByte", "^(?:[^[:alpha:]])", "1", ""},
        Reading{"NegatedIntersectionIsEveryByte", "^(?:[^a-z&&[^x]])", "x", ""},
        Reading{"ClassWithEscapesAndRanges", "^(?:[\\-+*\\]\\\\a-c])", "-+*]\\abc", "d["},
        Reading{"ClassWithLeadingBracketAndTrailingDash", "^(?:[]x-])", "]x-", "a"},
        Reading{"ClassRangeIntoUnicode", "^(?:[x-\xC3\xA9])", "xyz\xC3", "a"},
        Reading{"CaseInsensitiveNegatedClassIsEveryByte", "^(?:(?i)[^a])", "b", ""},
        Reading{"HexAndUnicodeEscapes", "^(?:\\x41|\\u0042|\\x{43}|\\u00e9)", "ABC\xC3", "D"},
        Reading{"ControlEscapes", "^(?:\\t|\\e|\\n)", "\t\x1b\n", "t"},
        Reading{"NonAsciiLiteral", "^(?:\xC3\xA9t\xC3\xA9)", "\xC3", "t"},
        Reading{"CaseInsensitiveNonAsciiLiteral", "^(?:(?i)\xE2\x84\xAA)", "kK\xE2", ""},
        Reading{"Comment", "^(?:(?#note)a)", "a", "n("},
        Reading{"NamedGroup", "^(?:(?<n>q)r)", "q", "nr"},
        Reading{"BackReferenceIsEveryByte", "^(?:(a)\\1)", "a", ""},
        Reading{"UnicodePropertyIsEveryByte", "^(?:\\p{L})", "a\xC3", ""},
        Reading{"ExtendedModeIsEveryByte", "^(?:(?x) a # c\n)", "a", ""},
        Reading{"AbsentOperatorIsEveryByte", "^(?:(?~ab))", "x", ""},
        Reading{"DotIsEveryByte", "^(?:.)", "a\x01\xC3", ""},
        Reading{"AnchorsInsideStillSkip", "^(?:^\\s*```\\s*$)", " `", "a"}),
    [](const ::testing::TestParamInfo<Reading>& info) { return info.param.name; });

struct Following {
    const char* name;
    const char* pattern;
    // The byte already seen; the two lists below hold only for a text that begins with it.
    char first;
    const char* follows;  // bytes that must be allowed after `first`
    const char* never;    // bytes that must not be
};

class BytesAfterFirst : public ::testing::TestWithParam<Following> {};

// Works in two steps: the pattern is read once, and that reading is then narrowed to the bytes
// that may follow the given first one. No regex engine takes part, so the lists are the only
// measure.
TEST_P(BytesAfterFirst, AllowEveryPairThatCanStartAMatch) {
    const Following& f = GetParam();
    const byte_set next = bytes_after_first(pattern_first_reading(f.pattern), static_cast<unsigned char>(f.first));
    for (const char* c = f.follows; *c != '\0'; ++c) EXPECT_TRUE(next.test(static_cast<unsigned char>(*c))) << *c;
    for (const char* c = f.never; *c != '\0'; ++c) EXPECT_FALSE(next.test(static_cast<unsigned char>(*c))) << *c;
}

// In "(\t|[ ]{4})[^ ].*$" a first blank must be followed by another, as four are required, whereas
// after a tab anything but a blank may come. Where the match can already be over after one byte,
// as with "a", any byte may follow, even one the pattern does not mention. For a character of
// several bytes the second one is its continuation: 0xA9 after 0xC3, not the 'x' behind it.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BytesAfterFirst,
    ::testing::Values(Following{"BlanksThenQuote", "^(?:\\s*>+)", ' ', " \t>", "aw"},
                      Following{"QuoteMayEndTheMatch", "^(?:\\s*>+)", '>', "aw", ""},
                      Following{"FourSpacesOrATab", "^(?:(\\t|[ ]{4})[^ ].*$)", ' ', " ", "a\t"},
                      Following{"AfterTheTab", "^(?:(\\t|[ ]{4})[^ ].*$)", '\t', "a\t", " "},
                      Following{"Alternatives", "^(?:ab|ac)", 'a', "bc", "ad"},
                      Following{"OptionalFirstItem", "^(?:a?b)", 'a', "b", "a"},
                      Following{"OneByteMatch", "^(?:a)", 'a', "xa ", ""},
                      Following{"LookAheadAloneIsEmpty", "^(?:(?=q))", 'q', "qx", ""},
                      Following{"MultiByteCharacter", "^(?:\xC3\xA9x)", '\xC3', "\xA9", "x"},
                      Following{"IntervalRepeats", "^(?:[ ]{2,}x)", ' ', " ", "x"}),
    [](const ::testing::TestParamInfo<Following>& info) { return info.param.name; });

}  // namespace
