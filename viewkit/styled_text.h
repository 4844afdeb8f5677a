#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace viewkit {

enum class TextAlignment { left, center, right, justified, natural };

// How a label breaks or cuts text that does not fit.
enum class LineBreakMode {
    byWordWrapping,
    byCharWrapping,
    byClipping,
    byTruncatingHead,
    byTruncatingTail,
    byTruncatingMiddle,
};

struct ParagraphStyle {
    std::optional<double> minimumLineHeight;
    std::optional<double> maximumLineHeight;
    TextAlignment alignment = TextAlignment::natural;
    bool allowsDefaultTighteningForTruncation = true;

    bool operator==(const ParagraphStyle&) const = default;
};

// The attributes with which a text is drawn; an absent entry is an
// attribute the text does not carry.
struct TextAttributes {
    std::optional<QFont> font;
    std::optional<double> kern;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<double> baselineOffset;
    std::optional<QColor> foregroundColor;

    int count() const;
    // Adds every attribute that `other` carries, replacing the same ones here.
    void add(const TextAttributes& other);
    bool operator==(const TextAttributes&) const = default;
};

// A text with attributes over its whole length.
struct StyledText {
    QString string;
    TextAttributes attributes;

    bool operator==(const StyledText&) const = default;
};

// (line height - ascender + descender) / 2, with a negative descender: half
// the room a fixed line height leaves beyond the glyphs, which centres them.
double baselineOffsetFor(double lineHeight, double ascender, double descender);

// The same for a Qt font, whose descent is positive.
double baselineOffsetFor(double lineHeight, const QFont& font);

}  // namespace viewkit
