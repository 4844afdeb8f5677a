/*
 * Merges optional text attributes and computes the offset that centres glyphs in a fixed line
 * height. The font overload only adapts Qt's metrics to the numeric one.
 */
#include "viewkit/styled_text.h"

#include <QFontMetricsF>

namespace viewkit {

int TextAttributes::count() const {
    return int(font.has_value()) + int(kern.has_value()) + int(paragraphStyle.has_value()) +
           int(baselineOffset.has_value()) + int(foregroundColor.has_value());
}

void TextAttributes::add(const TextAttributes& other) {
    if (other.font) font = other.font;
    if (other.kern) kern = other.kern;
    if (other.paragraphStyle) paragraphStyle = other.paragraphStyle;
    if (other.baselineOffset) baselineOffset = other.baselineOffset;
    if (other.foregroundColor) foregroundColor = other.foregroundColor;
}

double baselineOffsetFor(double lineHeight, double ascender, double descender) {
    // For a line height of 20, ascender 12 and descender -4, this gives (20 - 12 - 4) / 2 = 2.
    return (lineHeight - ascender + descender) / 2.0;
}

double baselineOffsetFor(double lineHeight, const QFont& font) {
    QFontMetricsF metrics(font);
    return baselineOffsetFor(lineHeight, metrics.ascent(), -metrics.descent());
}

}  // namespace viewkit
