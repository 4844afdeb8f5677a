#include "store/search_fold.h"

#include <QStringList>
#include <QStringView>
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <random>
#include <thread>
#include <vector>

namespace {

// Full case folding on top of Qt's: ICU leaves lone surrogates, and the
// U+FFFD that Qt's folding makes of some, as they are.
QString fullyFolded(const QString& text) {
    std::vector<UChar> out(static_cast<size_t>(text.size()) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t size = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()),
                                       reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                                       U_FOLD_CASE_DEFAULT, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    return QString(reinterpret_cast<const QChar*>(out.data()), size);
}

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
    return fullyFolded(kept.toCaseFolded()).toUtf8();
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
    // Full case folding: one character to several, and titlecase digraphs.
    {"full_case_folding", QStringLiteral("Größe STRAẞE ﬁle ﬀ ŉ ǅ ǈ ﬓ ")},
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
    // Once the mark between them is dropped the halves form U+10400, which
    // folds to U+10428.
    {"surrogate_halves_meet", QString(QChar(0xD801)) + QChar(0x0301) + QChar(0xDC00)},
    // Case folding replaces a lone surrogate after the first character it
    // changes, except high ones at the very end.
    {"lone_surrogates_after_a_change", QStringLiteral("Z") + QChar(0xDC00) + QChar(0xD800) +
                                           QStringLiteral("a") + QChar(0xD800) + QChar(0xD800)},
    // Hangul takes more room than the first guess, so the ASCII after it
    // runs out of room midway.
    {"ascii_after_hangul_fills_the_buffer",
     QStringLiteral("한").repeated(40) + QStringLiteral("Quick Brown Fox ").repeated(6)},
};
INSTANTIATE_TEST_SUITE_P(Scripts, FoldScripts, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fold, EmptyTextFoldsToEmpty) { EXPECT_TRUE(foldForSearch(QString()).isEmpty()); }

// Texts that a case-insensitive comparison takes as equal fold alike.
TEST(Fold, FullCaseFoldingMakesEqualTexts) {
    const struct {
        const char* name;
        QString a, b;
    } cases[] = {
        {"sharp s is ss", QStringLiteral("Größe"), QStringLiteral("GROSSE")},
        {"capital sharp s is ss", QStringLiteral("STRAẞE"), QStringLiteral("strasse")},
        {"fi ligature is fi", QStringLiteral("ﬁle"), QStringLiteral("FILE")},
        {"titlecase dz is its lower case", QStringLiteral("ǅ"), QStringLiteral("Ǆ")},
        {"titlecase dz and lower case", QStringLiteral("ǅemal"), QStringLiteral("ǆemal")},
    };
    for (const auto& c : cases) EXPECT_EQ(foldForSearch(c.a), foldForSearch(c.b)) << c.name;
}

QString textOf(char32_t code) {
    // A surrogate code point stands for the lone UTF-16 unit.
    if (QChar::isSurrogate(code)) return QString(QChar(static_cast<char16_t>(code)));
    return QString::fromUcs4(&code, 1);
}

QString unitsOf(const QString& text) {
    QStringList units;
    for (const QChar unit : text) units << QString::number(unit.unicode(), 16);
    return units.join(u' ');
}

// Characters are worked out the first time any fold meets them; threads
// that meet the same new characters at once must all get the right text.
// Runs before the test below, which leaves no character new.
TEST(Fold, ThreadsMeetingNewCharactersAgree) {
    QString text;
    for (char32_t code = 0x0400; code < 0x2000; ++code) text += textOf(code);
    for (char32_t code = 0x20000; code < 0x20400; ++code) text += textOf(code);
    const QByteArray expected = referenceFold(text);
    std::vector<QByteArray> folded(8);
    std::vector<std::thread> threads;
    for (QByteArray& result : folded)
        threads.emplace_back([&text, &result] { result = foldForSearch(text); });
    for (std::thread& thread : threads) thread.join();
    for (const QByteArray& result : folded) EXPECT_EQ(result, expected);
}

// Every code point alone, lone surrogate units included; only the first
// few differences are listed.
TEST(Fold, EveryCodePointAloneEqualsReference) {
    QStringList differences;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        const QString text = textOf(code);
        if (foldForSearch(text) != referenceFold(text) && differences.size() < 10)
            differences << QString::number(code, 16);
    }
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u' ').toStdString();
}

// Random texts over characters whose fold depends on their neighbours:
// marks to reorder or drop, starters that end a mark sequence, surrogate
// halves that pair up once what stood between them is dropped, plus any
// code point at all.
TEST(Fold, MixedTextsEqualReference) {
    const char32_t pool[] = {
        'a', 'Z', ' ', 0xE9, 0xC5, 0x212A, 0x1E09, 0x0958,     // letters, decomposing ones
        0x0301, 0x0323, 0x0302, 0x0344, 0x0F73, 0x034F,        // dropped marks, ccc 0 and not
        0x1D165, 0x1D16D, 0x1D15E, 0x0BCA, 0x09CB,             // kept marks, kept pairs
        0xD55C, 0xAC00, 0x1100, 0x11A8, 0x6F22, 0x3042,        // Hangul, jamo, CJK, kana
        0xD801, 0xDC00, 0xD83D, 0xDE00, 0x10400, 0x1F600,      // surrogate halves, astral
    };
    std::mt19937 random(2026);
    std::uniform_int_distribution<size_t> pick(0, std::size(pool));
    std::uniform_int_distribution<char32_t> any(0, 0x10FFFF);
    QStringList differences;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int i = 0; i < 24; ++i) {
            const size_t index = pick(random);
            text += textOf(index < std::size(pool) ? pool[index] : any(random));
        }
        if (foldForSearch(text) != referenceFold(text) && differences.size() < 5)
            differences << unitsOf(text);
    }
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
}

}  // namespace
