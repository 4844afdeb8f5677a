/*
 * Pins down how version strings are split, validated, compared and cleaned, and how a regular
 * expression replacement with group references behaves. Parsing, comparing and cleaning are tested
 * apart, because text that does not fit the pattern can still be compared and cleaned. The tables
 * fix results that a reader may not expect, such as suffixes that stay attached to the patch
 * piece. The tests share no state, so their order does not matter.
 */
#include "settings/replacing_regex.h"
#include "settings/semver.h"

#include <gtest/gtest.h>

namespace {

// The length pins the pattern text: an edit that adds or drops a character fails here, and the
// tables below then show which versions it affects.
TEST(SemverTest, PatternIsTheDocumentedOne) {
    EXPECT_EQ(Semver::SemVerRegexp.size(), 94);
    EXPECT_EQ(Semver::typeVersion(), "1.0.0");
}

// The patch piece is whatever stands between the second dot and the next one, so "1.2.3-beta.1"
// gives "3-beta". The pre piece starts after the first hyphen and stops at a second one, which
// makes "rc" out of "1.2.3-rc-2"; it does not stop at a plus sign. Text that does not fit leaves
// all five pieces empty.
TEST(SemverTest, ParsingTable) {
    struct Row {
        const char* text;
        const char *major, *minor, *patch, *pre, *build;
        bool valid;
    };
    const Row rows[] = {
        {"1.2.3", "1", "2", "3", "", "", true},
        {"1.2.3-beta.1", "1", "2", "3-beta", "beta.1", "", true},
        {"1.2.3+build.7", "1", "2", "3+build", "", "build.7", true},
        {"1.2.3-rc-2", "1", "2", "3-rc-2", "rc", "", true},
        {"1.2.3-beta+exp.sha", "1", "2", "3-beta+exp", "beta+exp.sha", "exp.sha", true},
        {"1.2.3\n", "1", "2", "3\n", "", "", true},
        {"01.002.0003", "01", "002", "0003", "", "", true},
        {"v1.2.3", "", "", "", "", "", false},
        {"1.2", "", "", "", "", "", false},
        {"45", "", "", "", "", "", false},
        {"1.2.3\n\n", "", "", "", "", "", false},
        {"1.2.3-", "", "", "", "", "", false},
        {"1.2.3-a..b", "", "", "", "", "", false},
        {" 1.2.3", "", "", "", "", "", false},
        {"", "", "", "", "", "", false},
        {"١.٢.٣", "", "", "", "", "", false},  // digits beyond ASCII do not count
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Semver version{QString::fromUtf8(row.text)};
        // The given text is kept as it was, also when no piece could be taken from it.
        EXPECT_EQ(version.versionStr, QString::fromUtf8(row.text));
        EXPECT_EQ(version.major, row.major);
        EXPECT_EQ(version.minor, row.minor);
        EXPECT_EQ(version.patch, row.patch);
        EXPECT_EQ(version.pre, row.pre);
        EXPECT_EQ(version.build, row.build);
        EXPECT_EQ(Semver::isValid(QString::fromUtf8(row.text)), row.valid);
    }
}

TEST(SemverTest, ComparisonTable) {
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    const Row rows[] = {
        {"45", "46", 0},                       // neither fits: both empty
        {"45", "1.0.0", -1},                   // what does not fit sorts first
        {"1.0.0", "45", 1},
        {"1.10.0", "1.9.0", 1},
        {"2.0.0", "10.0.0", -1},
        {"1.2.10", "1.2.9", 1},
        {"1.2.3-beta", "1.2.3", 1},            // the suffix stands in the patch piece
        {"1.2.3-alpha.1", "1.2.3-alpha.2", 0}, // pre-release after the patch piece is ignored
        {"1.2.3+5", "1.2.3+6", -1},
        {"1.2.3", "1.2.3", 0},
        {"1.01.0", "1.1.0", 0},                // the same number spelled with a zero
        {"1.2.3", "1.2.4", -1},
        {"99999999999999999999.0.0", "99999999999999999998.0.0", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(Semver(row.a).compare(row.b), row.expected);
        // The five predicates are all checked against the sign of the one expected result, so they
        // cannot drift apart from compare.
        EXPECT_EQ(Semver::isGreater(row.a, row.b), row.expected > 0);
        EXPECT_EQ(Semver::isLess(row.a, row.b), row.expected < 0);
        EXPECT_EQ(Semver::isGreaterOrEqual(row.a, row.b), row.expected >= 0);
        EXPECT_EQ(Semver::isLessOrEqual(row.a, row.b), row.expected <= 0);
        EXPECT_EQ(Semver::isEqual(row.a, row.b), row.expected == 0);
    }
}

// Digit runs compare by value, so 9 comes before 10 inside "a9b" and "a10b". Other characters go
// by code: "B" is 66 and "a" is 97, hence the capital first.
TEST(SemverTest, NumericAwareOrder) {
    EXPECT_EQ(numericAwareCompare("3-beta", "3"), 1);   // a proper prefix sorts first
    EXPECT_EQ(numericAwareCompare("a9b", "a10b"), -1);
    EXPECT_EQ(numericAwareCompare("B", "a"), -1);       // by character code
    EXPECT_EQ(numericAwareCompare("", ""), 0);
}

TEST(SemverTest, CleanStripsBlanksAndPrefixes) {
    Semver version(" =v1.2.3 ");
    EXPECT_EQ(version.clean(), "1.2.3");
    // After the call the stored text has lost its outer blanks but still carries the prefix; only
    // the returned string is without it.
    EXPECT_EQ(version.versionStr, "=v1.2.3");
    EXPECT_EQ(version.major, "");  // not parsed again
    EXPECT_EQ(Semver::clean("V2.0.0"), "2.0.0");
    // A run of prefix characters goes as a whole, in either case, and tabs count as blanks. The
    // next check shows that a "v" further inside stays.
    EXPECT_EQ(Semver::clean("\t==vVv3.0.0\t"), "3.0.0");
    EXPECT_EQ(Semver::clean("1.0.0-v"), "1.0.0-v");
    EXPECT_EQ(Semver::clean("\n1.0.0"), "\n1.0.0");  // line breaks are not blanks
}

// In a template $0 is the whole match and $n a group, so "$2$1$0" on "ab" gives b, a and ab. With
// a single group "$12" means group 1 followed by a literal 2, and the unmatched b stays, giving
// "a2b".
TEST(ReplacingRegexTest, ReplacementTable) {
    struct Row {
        const char *text, *pattern, *templ, *expected;
    };
    const Row rows[] = {
        {"6A1F-22B0-4C3D", "-", "", "6A1F22B04C3D"},
        {"no dashes", "-", "", "no dashes"},
        {"Version V1", "v(\\d)", "[$1]", "Version [1]"},  // case-insensitive
        {"ab", "(a)(b)", "$2$1$0", "baab"},
        {"ab", "(a)", "$12", "a2b"},                     // only as many digits as name a group
        {"ab", "(a)", "\\$1 costs $", "$1 costs $b"},
        {"aaa", "a*", "x", "xx"},                         // empty match at the end too
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(replacingRegex(row.text, row.pattern, row.templ), row.expected);
    }
}

// A pattern that does not compile hands the text back unchanged and prints exactly one line to
// standard output, with the pattern in quotes.
TEST(ReplacingRegexTest, BadPatternIsReportedAndChangesNothing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(replacingRegex("a(b", "(", "x"), "a(b");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"(\""), std::string::npos) << out;
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

}  // namespace
