#include "store/body_lines.h"
#include "store/remove_common_indent.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The list's rule written plainly: split every line, remove the common
// indent of all of them, keep the first two.
BodyLines reference(const QString& body) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = removeCommonIndent(body.split(lineBreak));
    const auto cut = [](const QString& line) {
        QString kept;
        int characters = 0;
        for (qsizetype i = 0; i < line.size() && characters < kBodyLineLimit; ++i, ++characters) {
            kept.append(line[i]);
            if (line[i].isHighSurrogate() && i + 1 < line.size()) kept.append(line[++i]);
        }
        return kept;
    };
    BodyLines result{cut(lines[0]), std::nullopt};
    if (lines.size() > 1) result.second = cut(lines[1]);
    return result;
}

struct Body {
    const char* name;
    QString text;
};

void PrintTo(const Body& b, std::ostream* os) { *os << b.name; }

class ListLines : public ::testing::TestWithParam<Body> {};

// The same lines from the text in memory and from its stored UTF-8, which a
// fetch reads in place of the whole body.
TEST_P(ListLines, EqualTheFullRule) {
    const QString& text = GetParam().text;
    const BodyLines expected = reference(text);
    EXPECT_EQ(bodyLines(text), expected);
    const QByteArray utf8 = text.toUtf8();
    EXPECT_EQ(unpackBodyLines(QString::fromUtf8(packBodyLines(utf8.constData(), utf8.size()))), expected);
}

const Body kBodies[] = {
    {"empty", QString()},
    {"one_line_indented", QStringLiteral("    alone")},
    {"indents_4_6_4", QStringLiteral("    a\n      b\n    c")},
    // The least indented line decides, even far below the first two.
    {"late_line_limits", QStringLiteral("    a\n    b\n") + QStringLiteral("    x\n").repeated(50) + QStringLiteral("  z")},
    {"empty_line_keeps_all", QStringLiteral("  a\n\n  b")},
    {"spaces_only_line", QStringLiteral("    a\n  \n    b")},
    {"trailing_break", QStringLiteral("  a\n")},
    {"tabs", QStringLiteral("\t a\n\t b")},
    {"mixed_tabs_spaces", QStringLiteral("  \ta\n  \tb")},
    {"crlf_and_cr", QStringLiteral("  a\r\n  b\r  c")},
    {"space_with_combining_mark", QString::fromUtf8("  \u0301a\n   b")},
    {"non_latin", QStringLiteral("  한국어\n  😀 x\n    漢字")},
    {"long_first_line", QStringLiteral("  ") + QStringLiteral("é😀").repeated(900) + QStringLiteral("\n  b")},
};
INSTANTIATE_TEST_SUITE_P(Bodies, ListLines, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
