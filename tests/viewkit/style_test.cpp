/*
 * Pins down the colour palette and the shared text styles by value, then checks how a style turns
 * into a font, a font descriptor and a set of text attributes. Two palette checks expand
 * QUILL_PALETTE with a macro of their own, so a member added there is checked and counted without
 * being listed here. Style checks run from the fixed shared styles to styles built on the spot,
 * which isolate single optional fields. Applying a style to text that already has attributes comes
 * last, as it joins both sides.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>

#include "viewkit/colors.h"
#include "viewkit/text_styles.h"

using namespace viewkit;

namespace {

struct Rgb {
    int r, g, b;
};

// Compares the 8-bit channels and leaves alpha out, so a translucent colour passes here; alpha has
// a test of its own.
void expectRgb(const QColor& color, Rgb rgb, const char* name) {
    EXPECT_EQ(color.red(), rgb.r) << name;
    EXPECT_EQ(color.green(), rgb.g) << name;
    EXPECT_EQ(color.blue(), rgb.b) << name;
}

}  // namespace

TEST(Palette, HoldsThePublishedValues) {
    expectRgb(Colors::red500(), {244, 67, 54}, "red500");
    expectRgb(Colors::redA700(), {213, 0, 0}, "redA700");
    expectRgb(Colors::grey50(), {250, 250, 250}, "grey50");
    expectRgb(Colors::blueGrey900(), {38, 50, 56}, "blueGrey900");
    expectRgb(Colors::yellowA200(), {255, 255, 0}, "yellowA200");
    expectRgb(Colors::green800(), {46, 125, 50}, "green800");
    expectRgb(Colors::green900(), {27, 94, 32}, "green900");
    expectRgb(Colors::grey500(), {158, 158, 158}, "grey500");
    expectRgb(Colors::grey800(), {66, 66, 66}, "grey800");
    expectRgb(Colors::app0(), {40, 30, 60}, "app0");
    expectRgb(Colors::app1(), {20, 10, 27}, "app1");
    expectRgb(Colors::app2(), {50, 50, 50}, "app2");
}

TEST(Palette, KeepsSinglePrecisionComponentsAndOneTranslucentMember) {
    // 40 / 255 in single precision, and 10 / 255 on the next line. The cast makes the comparison
    // single precision whatever type redF() returns.
    EXPECT_FLOAT_EQ(float(Colors::app0().redF()), 0.15686275f);
    EXPECT_FLOAT_EQ(float(Colors::app1().greenF()), 0.039215688f);
    EXPECT_FLOAT_EQ(float(Colors::app2().alphaF()), 0.4f);
    EXPECT_EQ(Colors::app0().alphaF(), 1.0);
    EXPECT_EQ(Colors::app1().alphaF(), 1.0);
// QUILL_PALETTE calls the given macro once per member with its name and rgb; #name puts the
// member's name into the failure message.
#define QUILL_EXPECT_OPAQUE(name, rgb) EXPECT_EQ(Colors::name().alphaF(), 1.0) << #name;
    QUILL_PALETTE(QUILL_EXPECT_OPAQUE)
#undef QUILL_EXPECT_OPAQUE
}

TEST(Palette, HasSixteenAccentedHuesAndThreePlainOnes) {
    int members = 0;
// Each member expands to one increment, so the count must come to 16 * 14 + 3 * 10 = 254. Adding
// or removing a member means changing that sum.
#define QUILL_COUNT(name, rgb) ++members;
    QUILL_PALETTE(QUILL_COUNT)
#undef QUILL_COUNT
    EXPECT_EQ(members, 16 * 14 + 3 * 10);
    EXPECT_EQ(&Colors::teal300(), &Colors::teal300()) << "one shared object per member";
}

TEST(TextStyles, SharedStylesHoldTheirValues) {
    const QColor white(255, 255, 255);
    struct Row {
        const char* name;
        const TextStyle& style;
        std::optional<QString> family;
        double weight;
        double size;
        std::optional<double> lineHeight;
        std::optional<QColor> color;
    };
    // Asked for at run time because the system size differs between platforms; a literal would tie
    // the test to one of them.
    const double system = systemFontSize();
    // These fractions are 210 / 255, 210 / 255 and 212 / 255.
    const QColor grey = colorLiteral(0.8235294f, 0.8235294f, 0.83137256f, 1);
    const std::vector<Row> rows = {
        {"headline", TextStyles::headline(), {}, FontWeight::ultraLight, 36, {}, white},
        {"subheadline", TextStyles::subheadline(), {}, FontWeight::ultraLight, 18, {}, white},
        {"noteListTitle", TextStyles::noteListTitle(), "Menlo", FontWeight::bold, 12, 16,
         colorLiteral(1, 1, 1, 0.85f)},
        {"noteListDate", TextStyles::noteListDate(), {}, FontWeight::regular, system, {}, grey},
        {"noteListLanguage", TextStyles::noteListLanguage(), "Arial", FontWeight::medium, 10, {}, grey},
        {"regularWhite", TextStyles::regularWhite(), {}, FontWeight::regular, system, 15, white},
        {"regularBlack", TextStyles::regularBlack(), {}, FontWeight::regular, system, 15, QColor(0, 0, 0)},
        {"regularAccent", TextStyles::regularAccent(), {}, FontWeight::regular, system, 15, Colors::green900()},
        {"label", TextStyles::label(), {}, FontWeight::regular, 12, 14, {}},
        {"sectionTitle", TextStyles::sectionTitle(), {}, FontWeight::regular, system, 15, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.style.family(), row.family) << row.name;
        EXPECT_FALSE(row.style.name()) << row.name;
        EXPECT_EQ(row.style.weight(), row.weight) << row.name;
        EXPECT_EQ(row.style.size(), row.size) << row.name;
        EXPECT_EQ(row.style.lineHeight(), row.lineHeight) << row.name;
        EXPECT_EQ(row.style.color(), row.color) << row.name;
        EXPECT_EQ(row.style.kerning(), 0) << row.name;
        EXPECT_EQ(row.style.alignment(), TextAlignment::left) << row.name;
        // A QFont's pixel size is a whole number, so the style's size, a double, is rounded for
        // it.
        EXPECT_EQ(row.style.font().pixelSize(), qRound(row.size)) << row.name;
    }
    EXPECT_EQ(&TextStyles::label(), &TextStyles::label());
}

TEST(TextStyle, WithReplacesOnlyTheGivenFields) {
    const TextStyle& base = TextStyles::regularWhite();
    const TextStyle centred = base.with({.alignment = TextAlignment::center});
    EXPECT_EQ(centred.alignment(), TextAlignment::center);
    EXPECT_EQ(centred.color(), base.color());
    EXPECT_EQ(centred.lineHeight(), base.lineHeight());
    EXPECT_EQ(centred.size(), base.size());
    EXPECT_EQ(base.alignment(), TextAlignment::left) << "the receiver is unchanged";
    EXPECT_EQ(base.with({}), base);
    EXPECT_EQ(base.with({.color = std::nullopt}).color(), base.color()) << "absent never clears";
    EXPECT_NE(base.with({.size = 20}), base);
}

TEST(TextStyle, DescriptorNamesSystemFamilyOnlyWithoutFamilyAndName) {
    // The arguments are family, name, weight, size, line height, kerning, colour and alignment.
    // Family and name are both optional strings and stand side by side, so swapping them still
    // compiles.
    const TextStyle system(std::nullopt, std::nullopt, FontWeight::medium, 12, std::nullopt, 0, std::nullopt,
                           TextAlignment::left);
    EXPECT_EQ(system.fontDescriptor().family, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_FALSE(system.fontDescriptor().name);
    EXPECT_EQ(system.fontDescriptor().weight, FontWeight::medium);

    const TextStyle named(std::nullopt, QString("DejaVu Sans Mono"), FontWeight::regular, 12, std::nullopt, 0,
                          std::nullopt, TextAlignment::left);
    EXPECT_FALSE(named.fontDescriptor().family);
    EXPECT_EQ(named.fontDescriptor().name, "DejaVu Sans Mono");
}

TEST(TextStyle, UnknownFamilyFallsBackToTheSystemFontOfSameSizeAndWeight) {
    // Bold and an unusual size are given so that a fallback to the plain default font, which would
    // lose them, is noticed.
    const TextStyle style(QString("No Such Family 42"), std::nullopt, FontWeight::bold, 17, std::nullopt, 0,
                          std::nullopt, TextAlignment::left);
    EXPECT_EQ(style.font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(style.font().pixelSize(), 17);
    EXPECT_EQ(style.font().weight(), QFont::Bold);
}

TEST(TextStyle, AttributesFollowLineHeightAndColour) {
    auto make = [](std::optional<double> lineHeight, std::optional<QColor> color) {
        return TextStyle(std::nullopt, std::nullopt, FontWeight::regular, 12, lineHeight, 0, color,
                         TextAlignment::left);
    };
    // Three keys are there without either option; a line height adds one and a colour another,
    // which gives 4 and 5.
    EXPECT_EQ(make({}, {}).attributeDictionary().count(), 3);
    EXPECT_EQ(make(16, {}).attributeDictionary().count(), 4);
    EXPECT_EQ(make(16, QColor(Qt::red)).attributeDictionary().count(), 5);
    EXPECT_FALSE(make({}, {}).paragraphStyle().minimumLineHeight);

    const TextStyle fixed = make(16, {});
    EXPECT_EQ(fixed.paragraphStyle().minimumLineHeight, 16);
    EXPECT_EQ(fixed.paragraphStyle().maximumLineHeight, 16);
    EXPECT_DOUBLE_EQ(*fixed.attributeDictionary().baselineOffset, baselineOffsetFor(16, fixed.font()));
    // The numbers fit half the spare height: 11.5 + 3.5 = 15, 16 - 15 = 1, and half of that is
    // 0.5.
    EXPECT_DOUBLE_EQ(baselineOffsetFor(16, 11.5, -3.5), 0.5);

    EXPECT_EQ(&fixed.attributeDictionary(), &fixed.attributeDictionary()) << "built once";
}

TEST(TextStyle, ApplyOnStyledTextReplacesItsOwnKeysAndKeepsOthers) {
    StyledText text{"hello", {}};
    text.attributes.foregroundColor = QColor(Qt::blue);
    // A kerning of 0 in the style is a value and not an absence, so it must replace the 3; an
    // absent colour leaves the blue alone.
    text.attributes.kern = 3;
    const StyledText styled = TextStyles::label().apply(text);
    EXPECT_EQ(styled.string, "hello");
    EXPECT_EQ(styled.attributes.foregroundColor, QColor(Qt::blue)) << "the style has no colour";
    EXPECT_EQ(styled.attributes.kern, 0);
    EXPECT_EQ(styled.attributes.font, TextStyles::label().font());

    const StyledText white = TextStyles::regularWhite().apply(text);
    EXPECT_EQ(white.attributes.foregroundColor, QColor(Qt::white));
}
