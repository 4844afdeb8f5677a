#include "store/search_fold.h"

#include <QStringView>
#include <gtest/gtest.h>

namespace {

// The fold as it was first written, through QString::normalized: right, but
// quadratic in decomposing characters. Small texts only.
QByteArray referenceFold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    const QChar* units = decomposed.constData();
    const qsizetype size = decomposed.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(units[i], units[i + 1]);
            if (QChar::category(code) != QChar::Mark_NonSpacing) kept.append(units + i, 2);
            ++i;
        } else if (units[i].category() != QChar::Mark_NonSpacing) {
            kept.append(units[i]);
        }
    }
    return kept.toCaseFolded().toUtf8();
}

struct Script {
    const char* name;
    QString sample;
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class FoldScripts : public ::testing::TestWithParam<Script> {};

TEST_P(FoldScripts, EqualsFormDWithoutMarksCaseFolded) {
    const QString& sample = GetParam().sample;
    EXPECT_EQ(foldForSearch(sample), referenceFold(sample));
}

// Work per character stays the same however long the text is.
TEST_P(FoldScripts, WorkGrowsLinearly) {
    FoldWork small, large;
    foldForSearch(GetParam().sample.repeated(1000), &small);
    foldForSearch(GetParam().sample.repeated(8000), &large);
    EXPECT_GT(small.steps, 0);
    EXPECT_LE(large.steps, 8 * small.steps + 64);
}

const Script kScripts[] = {
    {"ascii", QStringLiteral("Hello, World! 42 _x_ ")},
    {"latin_precomposed", QStringLiteral("Café NAÏVE Ångström Œuvre ß İstanbul ")},
    {"latin_combining", QString::fromUtf8("e\u0301 A\u030A o\u0308\u0304 ")},
    {"e_acute", QStringLiteral("é")},
    {"nested_decomposition", QStringLiteral("\u1E09\u01D5\u1EA4\u1FAF")},
    {"vietnamese", QStringLiteral("Tiếng Việt có dấu ")},
    {"greek", QStringLiteral("Ελληνικά ΐΰ ᾯ ")},
    {"cyrillic", QStringLiteral("Йёжик ЁЛКА ")},
    {"hangul", QStringLiteral("한국어 텍스트 각")},
    {"cjk", QStringLiteral("漢字かなカナ")},
    {"arabic_harakat", QStringLiteral("العَرَبِيَّة ")},
    {"devanagari", QStringLiteral("हिन्दी क़ ")},
    {"marks_out_of_order", QString::fromUtf8("a\u0323\u0302 a\u0302\u0323 q\u0307\u0323 ")},
    // Spacing marks with a combining class survive and are reordered.
    {"spacing_marks_reordered", QStringLiteral("\U0001D16E\U0001D165\U0001D158\U0001D16D\U0001D165 ")},
    {"grapheme_joiner", QString::fromUtf8("a\u0308\u034F\u0301 ")},
    {"cherokee_and_fullwidth", QStringLiteral("ᏣᎳᎩ ꭰ ＡＢＣ ")},
    {"emoji", QStringLiteral("😀 👍🏽 ")},
    {"lone_surrogates", QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00)},
};
INSTANTIATE_TEST_SUITE_P(Scripts, FoldScripts, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fold, EmptyTextFoldsToEmpty) { EXPECT_TRUE(foldForSearch(QString()).isEmpty()); }

}  // namespace
