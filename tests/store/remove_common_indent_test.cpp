/*
 * Runs removeCommonIndent over a table of line lists: each line should lose as many leading spaces
 * as the least indented line has, so indents of 4, 6 and 4 become 0, 2 and 0. Blank lines count
 * too: an empty one makes that number 0.
 */
#include "store/remove_common_indent.h"

#include <gtest/gtest.h>

namespace {

struct IndentCase {
    const char* name;
    QStringList lines;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in IndentCase's namespace;
// without it a failure prints raw bytes.
void PrintTo(const IndentCase& c, std::ostream* os) { *os << c.name; }

class RemoveCommonIndent : public ::testing::TestWithParam<IndentCase> {};

TEST_P(RemoveCommonIndent, KeepsRelativeIndentation) {
    EXPECT_EQ(removeCommonIndent(GetParam().lines), GetParam().expected);
}

// The mark combines with the space before it, which then ends the run: after two plain spaces the
// count is 2, not 3.
const QString kSpaceWithAcute = QStringLiteral(" \u0301");

// Row names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoveCommonIndent,
    ::testing::Values(
        IndentCase{"EmptyListStaysEmpty", {}, {}},
        IndentCase{"LeastIndentedLineReachesTheEdge",
                   {"    a", "      b", "    c"},
                   {"a", "  b", "c"}},
        IndentCase{"AnEmptyLineBlocksEverything", {"    a", "", "    c"}, {"    a", "", "    c"}},
        IndentCase{"AnUnindentedLineBlocksEverything", {"    a", "b"}, {"    a", "b"}},
        IndentCase{"ASpacesOnlyLineLimitsTheRun",
                   {"    a", "  ", "    c"},
                   {"  a", "", "  c"}},
        IndentCase{"TabsAreNotIndentation", {"\ta", "\tb"}, {"\ta", "\tb"}},
        IndentCase{"OnlySpacesBeforeTheFirstTabGo",
                   {"  \t a", "  \tb", "   \tc"},
                   {"\t a", "\tb", " \tc"}},
        IndentCase{"NonBreakingSpaceIsNotASpace",
                   {QStringLiteral("\u00a0 a"), QStringLiteral("\u00a0 b")},
                   {QStringLiteral("\u00a0 a"), QStringLiteral("\u00a0 b")}},
        IndentCase{"SingleLineLosesAllLeadingSpaces", {"   x  y"}, {"x  y"}},
        IndentCase{"SingleSpacesOnlyLineBecomesEmpty", {"    "}, {""}},
        IndentCase{"ASpaceWithACombiningMarkIsNoSpace",
                   {"  " + kSpaceWithAcute + "a", "    b"},
                   {kSpaceWithAcute + "a", "  b"}},
        IndentCase{"CarriageReturnStaysPartOfTheLine",
                   {"  a\r", "    b\r"},
                   {"a\r", "  b\r"}}),
    [](const ::testing::TestParamInfo<IndentCase>& info) { return std::string(info.param.name); });

}  // namespace
