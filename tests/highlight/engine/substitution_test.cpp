/*
 * Checks how $-sequences in action texts and case patterns are replaced by matched groups and by
 * pieces of the top state's name. Table cases run the whole substitution, with or without a match,
 * and with or without escaping the values for use in a pattern. The later tests set two shortcuts
 * beside the regex library: one recognizes a sequence at a dollar sign, the other answers a case
 * pattern made of a bare state piece. Both must give the library's verdict, and the second may
 * also decline and leave the question to it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "highlight/engine/regex_layer.h"
#include "highlight/engine/state_stack.h"
#include "highlight/engine/substitution.h"

namespace {

// Most rows leave out the last field and so test plain substitution; rows with true test the form
// used inside patterns.
struct SubstitutionCase {
    const char* name;
    std::string input;
    const char* topState;
    std::string matchText;  // the rule's match, matched at the text's start
    const char* pattern;    // its pattern; null: no match (the default action)
    std::string expected;
    bool escape = false;
};

class Substitution : public ::testing::TestWithParam<SubstitutionCase> {
protected:
    static void SetUpTestSuite() { tokenizer_init(); }
};

TEST_P(Substitution, ReplacesEverySequenceLeftToRight) {
    const SubstitutionCase& c = GetParam();
    // A single node stands in for the stack, since the state sequences read only the top. It
    // borrows the literal, and the cast is needed because the field isn't const.
    state_stack_node top{state_unresolved, const_cast<char*>(c.topState), nullptr, false};
    regex_handle* pattern = c.pattern != nullptr ? regex_compile(c.pattern) : nullptr;
    const std::string& text = c.matchText;
    match_result* match = pattern != nullptr ? regex_match_at(pattern, text.data(), text.size(), 0) : nullptr;
    if (pattern != nullptr) {
        // A pattern that failed to match would look like the rows without one, where group values
        // are empty as well, so the two must be told apart here.
        ASSERT_NE(match, nullptr);
    }
    // Holds only pointers: the match's offsets index into the text, and text, match and node must
    // all live until the substitution is done.
    const substitution_context context{text.data(), match, &top};
    if (c.escape) {
        std::string out;
        // This form appends to a string the caller provides, while the other returns a new array
        // that the caller deletes.
        substitute_dollars_into(out, c.input.data(), c.input.size(), context, true);
        EXPECT_EQ(out, c.expected);
    } else {
        char* out = substitute_dollars(c.input.data(), c.input.size(), context);
        EXPECT_EQ(std::string(out), c.expected);
        delete[] out;
    }
    match_result_free(match);
    regex_free(pattern);
}

// At most two digits belong to a sequence: "$123" is group 12, here "l", followed by a plain "3".
// State pieces count from 1 and "$S0" is the whole name, so "$S2" in "string.'" is the quote. A
// group or piece that doesn't exist gives nothing, while a dollar sign that starts no sequence
// stays, as in "$x". Values are inserted once and not searched again. With escaping, "*(" becomes
// "\*\(", but letters, digits and bytes beyond ASCII are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, Substitution,
    ::testing::Values(
        SubstitutionCase{"WholeMatch", "keyword.$0", "root", "if", "^(?:\\w+)", "keyword.if"},
        SubstitutionCase{"MissingGroupIsEmpty", "keyword.$2", "root", "ab", "^(?:(a)b)", "keyword."},
        SubstitutionCase{"GroupThatTookNoPart", "x$1y", "root", "b", "^(?:(a)|b)", "xy"},
        SubstitutionCase{"NoMatchGivesEmpty", "keyword.$0", "root", "if", nullptr, "keyword."},
        SubstitutionCase{"StatePartQuote", "$S2", "string.'", "", nullptr, "'"},
        SubstitutionCase{"StatePartOne", "$S1", "string.'", "", nullptr, "string"},
        SubstitutionCase{"WholeStateName", "$S0", "string.'", "", nullptr, "string.'"},
        SubstitutionCase{"LowerCaseS", "$s2", "string.'", "", nullptr, "'"},
        SubstitutionCase{"StatePartBeyondTheLast", "[$S3]", "string.'", "", nullptr, "[]"},
        SubstitutionCase{"InCasePattern", "^(?:$S2)$", "op.==", "", nullptr, "^(?:==)$"},
        SubstitutionCase{"TwoParts", "$S2.$S3", "tag.a.b", "", nullptr, "a.b"},
        SubstitutionCase{"DoubledDollar", "a$$b", "root", "", nullptr, "ab"},
        SubstitutionCase{"Hash", "a$#b", "root", "", nullptr, "ab"},
        SubstitutionCase{"AtWord", "a$@word", "root", "", nullptr, "a"},
        SubstitutionCase{"NoSequence", "plain.token", "root", "", nullptr, "plain.token"},
        SubstitutionCase{"DollarAndLetter", "$x", "root", "", nullptr, "$x"},
        SubstitutionCase{"FinalDollar", "a$", "root", "", nullptr, "a$"},
        SubstitutionCase{"ValueIsNotExpandedAgain", "x.$1", "root", "$1", "^(?:(.*))", "x.$1"},
        SubstitutionCase{"TwoDigitsTakenGreedily", "[$123]", "root", "abcdefghijklm",
                         "^(?:(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l))", "[l3]"},
        SubstitutionCase{"RepeatedGroups", "qq.$1.$2.$2", "root", "<>", "^(?:(<)(>))", "qq.<.>.>"},
        // A substituted value ends at its first NUL byte.
        SubstitutionCase{"ValueCutAtNul", "x.$0", "root", std::string("a\0b", 3), "^(?:a.b)", "x.a"},
        // Inside case patterns the values match literally.
        SubstitutionCase{"EscapedDelimiter", "^(?:$S2)$", "raw.*(", "", nullptr, "^(?:\\*\\()$", true},
        SubstitutionCase{"EscapedBlankAndDot", "^(?:$S2)$", "s.a b", "", nullptr, "^(?:a\\ b)$", true},
        SubstitutionCase{"EscapedControlBytes", "^(?:$S2)$", "s.a\tb\x01", "", nullptr, "^(?:a\\\tb\\\x01)$", true},
        SubstitutionCase{"LettersDigitsAndNonAsciiLeftAlone", "^(?:$0)$", "root", "x1\xC3\xA9", "^(?:.*)",
                         "^(?:x1\xC3\xA9)$", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The $-sequences are read without the library where ASCII decides; they
// must give exactly the library's regions, and leave the rest to it.
TEST(DollarSequence, ReadAsTheLibraryReadsIt) {
    tokenizer_init();
    const std::vector<std::string> strings = {
        "$", "$$", "$#", "$0", "$12", "$123", "$1x", "$S", "$s0", "$S12", "$S123", "$Sx", "$@", "$@word_1 rest",
        "$@w\xC3\xA9", "$x", "$ ", "keyword.$0.$S2", "$\xD9\xA3", "$1\xD9\xA3", "$S\xD9\xA3", "$@\xC3\xA9", "a$",
        std::string("$\0", 2), "$$$", "$#$1$S0$@a"};
    match_buffer fast, library;
    for (const std::string& text : strings) {
        for (size_t at = 0; at < text.size(); ++at) {
            // The function is asked only at a dollar sign. "$#$1$S0$@a" is thus tried at 0, 2, 4
            // and 7, so offsets are checked in the middle of a text too.
            if (text[at] != '$') continue;
            // There is no third outcome here: the returned verdict has to be right for bytes
            // beyond ASCII as well.
            const bool matched = dollar_sequence_at(text.data(), text.size(), at, fast);
            ASSERT_EQ(matched, regex_match_into(dollar_sequence_regex, text.data(), text.size(), at, library))
                << text << " at " << at;
            if (!matched) continue;
            // Must hold before the loop, which runs to the library's count and reads the other
            // buffer at the same indexes.
            ASSERT_EQ(fast.view.count, library.view.count) << text;
            for (int32_t i = 0; i < library.view.count; ++i) {
                EXPECT_EQ(fast.view.begin[i], library.view.begin[i]) << text << " at " << at << " group " << i;
                EXPECT_EQ(fast.view.end[i], library.view.end[i]) << text << " at " << at << " group " << i;
            }
        }
    }
}

}  // namespace

namespace {

// A case pattern "^(?:$Sn)$" is told without building and matching it: the
// answer must be the library's for every printable ASCII delimiter (the
// backquote and quote among them, which the library reads as anchors in
// some syntaxes), with the scrutinee cut short, run on, or followed by a
// line feed, before which '$' holds.
TEST(StatePieceCase, AnswersAsTheLibraryMatchesTheSubstitutedPattern) {
    tokenizer_init();
    std::vector<std::string> pieces = {"", "end", "(.", "a b", "\\\\", "12"};
    // Adds the 95 characters from blank to tilde, each as a delimiter of its own.
    for (char c = 0x20; c < 0x7F; ++c) pieces.push_back(std::string(1, c));
    match_buffer regions;
    size_t told = 0;
    for (const char* pattern : {"^(?:$S2)$", "^(?:$s2)$", "^(?:$S0)$"}) {
        for (const std::string& piece : pieces) {
            // The piece follows one dot and so becomes "$S2". A final dot stays in its piece, so
            // "." and "(." come back whole.
            std::string name = "qq." + piece;
            state_stack_node top{state_unresolved, name.data(), nullptr, false};
            const substitution_context context{"", nullptr, &top};
            std::string substituted;
            // The reference pattern is built with escaping, so a delimiter such as "(" compiles
            // and stands for itself.
            substitute_dollars_into(substituted, pattern, std::strlen(pattern), context, true);
            regex_handle* library = regex_compile(substituted.c_str());
            // Index 6 is the digit in "^(?:$S0)$"; with 0 the expected value is the full name,
            // prefix included.
            const std::string value = pattern[6] == '0' ? name : piece;
            // Lacks the first byte, so it tests a scrutinee that is too short. The check for empty
            // is needed because substr(1) throws on an empty string.
            const std::string cut = value.empty() ? "" : value.substr(1);
            for (const std::string& text : {value, value + "\n", value + "\nx", value + "x", value + "\r", cut,
                                            "\n" + value, std::string()}) {
                const piece_case quick = state_piece_case(pattern, &top, text.data(), text.size());
                // All pieces here are printable ASCII, so declining counts as a failure.
                ASSERT_NE(quick, piece_case::ask_library) << name;
                ++told;
                EXPECT_EQ(quick == piece_case::holds, regex_match_into(library, text.data(), text.size(), 0, regions))
                    << pattern << " in state " << name << " on '" << text << "'";
            }
            regex_free(library);
        }
    }
    // 3 patterns, 101 pieces and 8 texts make 2424 answers, far above this floor.
    EXPECT_GT(told, 800u);
}

struct ShapeCase {
    const char* pattern;
    const char* stateName;
    bool told;
};

class StatePieceShapes : public ::testing::TestWithParam<ShapeCase> {};

// Any other pattern, or a piece holding a byte outside printable ASCII,
// is left to the library.
TEST_P(StatePieceShapes, OnlyTheBarePieceOfPrintableBytesIsTold) {
    state_stack_node top{state_unresolved, const_cast<char*>(GetParam().stateName), nullptr, false};
    // The scrutinee is fixed because only whether an answer is given counts here, not which one.
    const piece_case quick = state_piece_case(GetParam().pattern, &top, "a", 1);
    EXPECT_EQ(quick != piece_case::ask_library, GetParam().told) << GetParam().pattern;
}

// One or two digits after "S" are accepted, even if the piece doesn't exist, as with "$S12" in
// "s.a". Three digits, a group such as "$2", anything beside the piece, or a missing final "$"
// leave the pattern to the library, and so does a tab or a non-ASCII byte in the piece.
INSTANTIATE_TEST_SUITE_P(
    Shapes, StatePieceShapes,
    ::testing::Values(ShapeCase{"^(?:$S2)$", "s.a", true}, ShapeCase{"^(?:$S12)$", "s.a", true},
                      ShapeCase{"^(?:$S123)$", "s.a", false}, ShapeCase{"^(?:$2)$", "s.a", false},
                      ShapeCase{"^(?:$S2)", "s.a", false}, ShapeCase{"^(?:$S2x)$", "s.a", false},
                      ShapeCase{"^(?:($S2\\s+.*$))$", "s.a", false}, ShapeCase{"^(?:$S2)$", "s.a\tb", false},
                      ShapeCase{"^(?:$S2)$", "s.\xC3\xA9", false}, ShapeCase{"^(?:$S2)$)", "s.a", false}));

}  // namespace
