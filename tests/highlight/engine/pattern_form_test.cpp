// One reading of pattern text for every shortcut: where each piece starts
// and ends, what it is and how it is quantified.
#include <gtest/gtest.h>

#include <string>

#include "highlight/engine/pattern_form.h"

namespace {

// Each piece as "<kind>:<text>[<quantifiers>]".
std::string pieces(const char* pattern) {
    const pattern_form form = pattern_read(pattern);
    std::string out;
    for (const pattern_piece& piece : form.pieces) {
        static const char* const kinds[] = {"chr", "esc", "dot", "cls", "open", "close", "bar", "^", "$", "?!"};
        if (!out.empty()) out += ' ';
        out += kinds[static_cast<int>(piece.kind)];
        out += ':';
        out += form.text_of(piece);
        for (const pattern_quantifier& q : piece.quantifiers) {
            out += '[';
            out += q.mark;
            if (q.mark == '{') out += std::to_string(q.lower) + "," + (q.upper_given ? std::to_string(q.upper) : "");
            if (q.mode == repeat_mode::lazy) out += " lazy";
            if (q.mode == repeat_mode::possessive) out += " possessive";
            out += ']';
        }
    }
    return out;
}

struct Reading {
    const char* pattern;
    const char* pieces;
};

class PatternForm : public ::testing::TestWithParam<Reading> {};

TEST_P(PatternForm, ReadsEachPieceWithItsQuantifiers) { EXPECT_EQ(pieces(GetParam().pattern), GetParam().pieces); }

INSTANTIATE_TEST_SUITE_P(
    Pieces, PatternForm,
    ::testing::Values(
        Reading{"^(?:\\w+?x)", "^:^ open:(?: esc:\\w[+ lazy] chr:x close:)"},
        Reading{"[^}]++\\}", "cls:[^}][+ possessive] esc:\\}"},
        // An escape takes what the library reads as one character.
        Reading{"\\x{41}\\u00e9a", "esc:\\x{41} esc:\\u00e9 chr:a"},
        // A ']' first in a class is a member; a nested class is part of it.
        Reading{"[]a][[:alpha:]x]", "cls:[]a] cls:[[:alpha:]x]"},
        // A brace that cannot open an interval is a character.
        Reading{"a{2,}?b{,3}{x", "chr:a[{2, lazy] chr:b[{0,3] chr:{ chr:x"},
        // Stacked quantifiers stay apart, for the readers that refuse them.
        Reading{"a*?+", "chr:a[* lazy][+]"},
        // A group opening takes no quantifier: one there repeats nothing.
        Reading{"(*a)", "open:( ?!:* chr:a close:)"},
        // A comment and an option switch close themselves.
        Reading{"(?#note)(?i)a(?-i:b)", "open:(?#note) open:(?i) chr:a open:(?-i: chr:b close:)"},
        Reading{"(?<name>a)(?<=b)\\1", "open:(?<name> chr:a close:) open:(?<= chr:b close:) esc:\\1"},
        // A character beyond ASCII is one piece; a class or escape cut short
        // runs to the end.
        Reading{"\xC3\xA9*[ab", "chr:\xC3\xA9[*] ?!:[ab"},
        Reading{"a\\", "chr:a ?!:\\"}));

TEST(PatternForm, ListsTheCharactersOfPlainClassesOnly) {
    const struct {
        const char* piece;
        const char* listed;
    } cases[] = {
        {"[eE]", "eE"}, {"[\\-+]", "-+"}, {"\\.", "."}, {"x", "x"},
        // A range, an intersection, a nested class, a negation, an escaped
        // letter or a byte beyond ASCII: not listed.
        {"[a-c]", ""}, {"[a&b]", ""}, {"[[:alpha:]]", ""}, {"[^e]", ""}, {"[\\n]", ""}, {"[\xC3\xA9]", ""},
        {"\xC3\xA9", ""}, {".", ""}, {"\\w", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pattern_listed(c.piece), c.listed) << c.piece;
}

TEST(PatternForm, MarksClassesAndEscapesTheSimpleMatcherRefuses) {
    const pattern_form form = pattern_read("[a[b]][a&&b][ab]\\b\\d");
    ASSERT_EQ(form.pieces.size(), 5u);
    EXPECT_TRUE(form.pieces[0].nested);
    EXPECT_TRUE(form.pieces[1].nested);
    EXPECT_FALSE(form.pieces[2].nested);
    EXPECT_TRUE(form.pieces[3].anchor);
    EXPECT_TRUE(form.pieces[4].bytes_known);
    EXPECT_TRUE(form.pieces[4].bytes.test('7'));
    EXPECT_FALSE(form.pieces[4].bytes.test('a'));
}

}  // namespace
