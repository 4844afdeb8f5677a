/*
 * Defines the shared styles as function-local statics, each built on the first call of its
 * accessor and returned by reference from then on. Two helpers supply what the styles have in
 * common, so an accessor states only weight, size, line height, colour and, where needed, a
 * family. Fonts are not resolved here; that waits until a style is first asked for its font or
 * attributes.
 */
#include "viewkit/text_styles.h"

#include "viewkit/colors.h"

namespace viewkit {

namespace {

// Accessors read these two colours, so ask for no style during another file's static
// initialisation, when they may not be set yet.
const QColor white = colorLiteral(1, 1, 1, 1);
// In 8-bit channels this is 210, 210, 212.
const QColor lightGrey = colorLiteral(0.8235294f, 0.8235294f, 0.83137256f, 1);

// Every shared style is left-aligned, without kerning; "system" styles name
// neither family nor face.
TextStyle systemStyle(double weight, double size, std::optional<double> lineHeight, std::optional<QColor> color) {
    return TextStyle(std::nullopt, std::nullopt, weight, size, lineHeight, 0, std::move(color), TextAlignment::left);
}

TextStyle familyStyle(const char* family, double weight, double size, std::optional<double> lineHeight,
                      QColor color) {
    return TextStyle(QString::fromLatin1(family), std::nullopt, weight, size, lineHeight, 0, color,
                     TextAlignment::left);
}

}  // namespace

const TextStyle& TextStyles::headline() {
    static const TextStyle style = systemStyle(FontWeight::ultraLight, 36, std::nullopt, white);
    return style;
}

const TextStyle& TextStyles::subheadline() {
    static const TextStyle style = systemStyle(FontWeight::ultraLight, 18, std::nullopt, white);
    return style;
}

const TextStyle& TextStyles::noteListTitle() {
    // Where Menlo is missing, font lookup moves on to Monaco, then to the system's fixed-width
    // font.
    static const TextStyle style = familyStyle("Menlo", FontWeight::bold, 12, 16, colorLiteral(1, 1, 1, 0.85f));
    return style;
}

const TextStyle& TextStyles::noteListDate() {
    static const TextStyle style = systemStyle(FontWeight::regular, systemFontSize(), std::nullopt, lightGrey);
    return style;
}

const TextStyle& TextStyles::noteListLanguage() {
    static const TextStyle style = familyStyle("Arial", FontWeight::medium, 10, std::nullopt, lightGrey);
    return style;
}

const TextStyle& TextStyles::regularWhite() {
    static const TextStyle style = systemStyle(FontWeight::regular, systemFontSize(), 15, white);
    return style;
}

const TextStyle& TextStyles::regularBlack() {
    static const TextStyle style = systemStyle(FontWeight::regular, systemFontSize(), 15, colorLiteral(0, 0, 0, 1));
    return style;
}

const TextStyle& TextStyles::regularAccent() {
    // The accent colour is read once, on the first call, and kept.
    static const TextStyle style = systemStyle(FontWeight::regular, systemFontSize(), 15, Colors::green900());
    return style;
}

const TextStyle& TextStyles::label() {
    // Having no colour, this style leaves the foreground attribute unset.
    static const TextStyle style = systemStyle(FontWeight::regular, 12, 14, std::nullopt);
    return style;
}

const TextStyle& TextStyles::sectionTitle() {
    static const TextStyle style = systemStyle(FontWeight::regular, systemFontSize(), 15, std::nullopt);
    return style;
}

}  // namespace viewkit
