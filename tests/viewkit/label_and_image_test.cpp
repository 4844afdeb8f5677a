/*
 * Checks how a text field holds, breaks and cuts styled text, how an image is fitted to a target
 * by resizing mode, and how an image view renders and keeps its copy. Line breaking is checked
 * through layoutLines(width, height), which takes the size as arguments, so no field is shown or
 * resized. The image view is painted with grab() instead, and its rendered copy is read after that
 * call. Expected text widths are measured with QFontMetricsF on the style's own font, so they
 * follow whichever font the machine resolves.
 */
#include <gtest/gtest.h>

#include "tests/viewkit/qt_printers.h"
#include "viewkit/qlv_image_view.h"
#include "viewkit/qlv_text_field.h"
#include "viewkit/text_styles.h"

using namespace viewkit;

TEST(QLVTextField, HoldsTheStyledTextWithoutBaselineOffsetAndTightening) {
    QLVTextField* label = QLVTextField::labelWithString(QString());
    std::unique_ptr<QLVTextField> owner(label);
    label->setAttributedStringValue(TextStyles::noteListTitle().apply(QString()));
    EXPECT_FALSE(label->baselineOffset()) << "an empty text has no offset";

    const TextStyle& style = TextStyles::noteListTitle();
    label->setAttributedStringValue(style.apply("fn main()"));
    ASSERT_TRUE(label->baselineOffset());
    EXPECT_DOUBLE_EQ(*label->baselineOffset(), baselineOffsetFor(16, style.font()));
    const TextAttributes& held = label->attributedStringValue().attributes;
    EXPECT_FALSE(held.baselineOffset);
    EXPECT_FALSE(held.paragraphStyle->allowsDefaultTighteningForTruncation);
    EXPECT_EQ(held.foregroundColor, style.color());

    // This style carries no colour, so the held text must take the label's textColor(); none was
    // set here, so it is the default one.
    label->setAttributedStringValue(TextStyles::label().apply("Indent"));  // natural colour
    EXPECT_EQ(label->attributedStringValue().attributes.foregroundColor, label->textColor());
}

TEST(QLVTextField, TakesTheFieldColourOnlyWhenTheTextHasNone) {
    QLVTextField label;
    label.setTextColor(QColor(Qt::white));
    label.setAttributedStringValue(TextStyles::label().apply("plain"));
    EXPECT_EQ(label.attributedStringValue().attributes.foregroundColor, QColor(Qt::white));
    label.setAttributedStringValue(TextStyles::regularAccent().apply("green"));
    EXPECT_EQ(label.attributedStringValue().attributes.foregroundColor, TextStyles::regularAccent().color());
    label.setAttributedStringValue(TextStyles::label().apply(""));
    EXPECT_FALSE(label.attributedStringValue().attributes.foregroundColor) << "an empty text gets no colour";
}

TEST(QLVTextField, CutsTheLastLineOnlyUnderALineLimit) {
    QLVTextField label;
    label.setLineBreakMode(LineBreakMode::byWordWrapping);
    label.setAttributedStringValue(
        TextStyles::noteListTitle().apply("one two three four five six seven eight nine ten eleven twelve"));
    const double twoLines = 32;

    label.setMaximumNumberOfLines(1);
    auto lines = label.layoutLines(90, twoLines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.endsWith(QChar(0x2026))) << lines[0].text.toStdString();

    // Zero means no line limit; the height alone then stops the layout at 32 / 16 = 2 lines,
    // without an ellipsis.
    label.setMaximumNumberOfLines(0);
    lines = label.layoutLines(90, twoLines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[1].text.endsWith(QChar(0x2026))) << "without a limit the rest is clipped, not cut";
    EXPECT_DOUBLE_EQ(lines[1].baselineY - lines[0].baselineY, 16) << "lines are exactly the line height apart";
}

TEST(QLVTextField, WordWrappedUnderAOneLineLimitShowsOneCutLine) {
    // The note list's row lines: word wrapping, at most one line.
    struct Case {
        const char* name;
        QString text;
        // A prefix is enough: where the cut falls depends on the font in use, so the whole shown
        // text can't be fixed here.
        QString shownStart;
        // Whether the shown text must end in an ellipsis. With a line break it must, although
        // "first" fits, because a line was dropped.
        bool cut;
    };
    const QChar ellipsis(0x2026);
    const std::vector<Case> cases = {
        {"short text whole", "short", "short", false},
        {"sentence cut at the edge", "one two three four five six seven eight nine ten eleven", "one two", true},
        {"spaces kept as typed", "  a    b = c + d + e + f + g + h + i + j + k + l", "  a    b =", true},
        {"long word cut", "https://example.com/a/very/long/path/without/any/spaces", "https://", true},
        {"line break shows the first line only", "first\nsecond", "first", true},
        {"a very long line is cut like a short one", QString("one two three ").repeated(20'000), "one two three one", true},
    };
    const double width = 200, oneLine = 16;
    for (const Case& c : cases) {
        QLVTextField label;
        label.setLineBreakMode(LineBreakMode::byWordWrapping);
        label.setMaximumNumberOfLines(1);
        label.setAttributedStringValue(TextStyles::noteListTitle().apply(c.text));
        const auto lines = label.layoutLines(width, oneLine);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const QString shown = lines[0].text;
        EXPECT_TRUE(shown.startsWith(c.shownStart)) << c.name << ": " << shown.toStdString();
        EXPECT_EQ(shown.endsWith(ellipsis), c.cut) << c.name << ": " << shown.toStdString();
        const QFontMetricsF metrics(TextStyles::noteListTitle().font());
        // Four pixels of the width are not given to the text, so at 200 it may take 196, ellipsis
        // included. The natural width test below adds the same 4 to the text's width.
        EXPECT_LE(metrics.horizontalAdvance(shown), width - 4) << c.name;
    }
}

TEST(QLVTextField, LineLimitBreaksALongTextAsTheWholeText) {
    QString text;
    // Irregular word lengths, the same on each run: i = 1 gives "w7919", i = 13 gives "w2947"
    // (102947 % 100000). Every eleventh word is followed by a long one, so line ends fall
    // unevenly.
    for (int i = 0; i < 3000; ++i) text += QString("w%1 ").arg(i * 7919 % 100000) + (i % 11 ? "" : "longerwordhere ");
    QLVTextField label;
    label.setLineBreakMode(LineBreakMode::byWordWrapping);
    label.setAttributedStringValue(TextStyles::noteListTitle().apply(text));
    const auto whole = label.layoutLines(150, 1e9);
    label.setMaximumNumberOfLines(4);
    const auto limited = label.layoutLines(150, 1e9);
    ASSERT_EQ(limited.size(), 4u);
    ASSERT_GT(whole.size(), 100u);
    // The fourth line is left out of the comparison because it carries the ellipsis; the three
    // before it must break where the unlimited text does.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(limited[i].text, whole[i].text) << i;
    EXPECT_TRUE(limited[3].text.endsWith(QChar(0x2026)));
}

// A label's natural width is its text's width up to 4096, the widest any
// label is shown. Long texts are told over that from cached character
// widths, which must never cap a text that is narrower as a whole.
TEST(QLVTextField, NaturalWidthIsTheTextsUpToTheWidest) {
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                             "\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6");
    QString emoji;
    // size() counts UTF-16 units and a face takes two, so the loop stops after 1000 faces; i % 80
    // starts over with the first face at i = 80.
    for (int i = 0; emoji.size() < 2000; ++i) {
        const char32_t face = 0x1F600 + i % 80;
        emoji += QString::fromUcs4(&face, 1);
    }
    struct Case {
        const char* name;
        QString text;
    };
    const std::vector<Case> cases = {
        {"short text", "fn main()"},
        {"a few hundred narrow letters", QString("il").repeated(150)},
        {"a long line", QString("w").repeated(1000)},
        {"a long line of colour emoji", emoji},
        {"just under the widest", QString("w").repeated(565)},
        {"emoji sequences each drawn as one", family.repeated(300)},
        {"the longest paragraph counts", "short\n" + QString("abc ").repeated(200)},
    };
    const TextStyle& style = TextStyles::noteListTitle();
    const QFontMetricsF metrics(style.font());
    for (const Case& c : cases) {
        QLVTextField label;
        label.setLineBreakMode(LineBreakMode::byWordWrapping);
        label.setMaximumNumberOfLines(1);
        label.setAttributedStringValue(style.apply(c.text));
        double widest = 0;
        for (const QString& paragraph : c.text.split('\n')) {
            // What the last glyph reaches beyond its advance counts too.
            const double overhang =
                paragraph.isEmpty() || paragraph.back().isSurrogate() ? 0 : std::max(0.0, -metrics.rightBearing(paragraph.back()));
            widest = std::max(widest, metrics.horizontalAdvance(paragraph) + overhang);
        }
        // A text 120.3 wide gives ceil(124.3) = 125; one of 5000 is capped first and gives 4100.
        EXPECT_EQ(label.sizeHint().width(), qCeil(std::min(4096.0, widest) + 4)) << c.name;
    }
}

TEST(ImageResizing, FitsTheSourceByMode) {
    struct Row {
        const char* name;
        QSizeF source, target;
        ResizingMode mode;
        QRectF drawn;
    };
    // Aspect fill takes the larger of the two scales, aspect fit the smaller. For 100x50 into
    // 40x40 these are 0.8 and 0.4: 80x40 centred at x = (40 - 80) / 2 = -20, or 40x20 centred at y
    // = 10.
    const std::vector<Row> rows = {
        {"aspect fill cuts left and right", {100, 50}, {40, 40}, ResizingMode::scaleAspectFill, {-20, 0, 80, 40}},
        {"aspect fit leaves room above and below", {100, 50}, {40, 40}, ResizingMode::scaleAspectFit,
         {0, 10, 40, 20}},
        {"fill stretches", {100, 50}, {40, 40}, ResizingMode::scaleToFill, {0, 0, 40, 40}},
        {"tall source, aspect fill", {50, 100}, {40, 40}, ResizingMode::scaleAspectFill, {0, -20, 40, 80}},
        {"tall source, aspect fit", {50, 100}, {40, 40}, ResizingMode::scaleAspectFit, {10, 0, 20, 40}},
        {"equal ratios fill exactly", {30, 15}, {60, 30}, ResizingMode::scaleAspectFill, {0, 0, 60, 30}},
        {"equal ratios fit exactly", {30, 15}, {60, 30}, ResizingMode::scaleAspectFit, {0, 0, 60, 30}},
    };
    for (const Row& row : rows) EXPECT_EQ(resizedImageRect(row.source, row.target, row.mode), row.drawn) << row.name;
    EXPECT_TRUE(renderResized(QImage(10, 10, QImage::Format_RGB32), QSize(0, 12), ResizingMode::scaleToFill).isNull());
}

TEST(QLVImageView, RendersOneCopyPerSizeAndClipsItsCorners) {
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    QLVImageView view;
    EXPECT_EQ(view.resizingMode(), ResizingMode::scaleAspectFill);
    EXPECT_FALSE(view.sizeHint().isValid()) << "no size of its own";
    view.setImage(red);
    view.resize(40, 40);
    // grab() paints the view off screen; image() is read after it, once a paint has asked for a
    // copy at the new size.
    view.grab();
    EXPECT_EQ(view.image().size(), QSize(40, 40));
    EXPECT_EQ(view.originalImage().size(), QSize(100, 50)) << "the source is kept";
    // QImage gives changed or newly made pixel data another cacheKey, so an equal key proves the
    // same copy was reused.
    const qint64 rendered = view.image().cacheKey();
    view.grab();
    EXPECT_EQ(view.image().cacheKey(), rendered) << "no new copy without a size change";
    view.resize(60, 20);
    view.grab();
    EXPECT_EQ(view.image().size(), QSize(60, 20));

    view.setCornerRadius(8);
    const QImage picture = view.grab().toImage();
    EXPECT_EQ(picture.pixelColor(30, 10), QColor(Qt::red));
    // With radius 8 the corner's arc is centred at (8, 8); the middle of pixel (0, 0) is about
    // 10.6 away, so it lies outside.
    EXPECT_NE(picture.pixelColor(0, 0), QColor(Qt::red)) << "the corner is clipped";

    view.setImage(QImage());
    view.grab();
    EXPECT_TRUE(view.originalImage().isNull());
    EXPECT_TRUE(view.image().isNull());
}
