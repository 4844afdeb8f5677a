#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

#include "viewkit/styled_text.h"

namespace viewkit {

// Weight trait values, as the design's styles name them.
namespace FontWeight {
inline constexpr double ultraLight = -0.8;
inline constexpr double regular = 0.0;
inline constexpr double medium = 0.23;
inline constexpr double bold = 0.4;
}  // namespace FontWeight

// What a style asks of the font database: a family (or none), an exact face
// name (or none), and the weight.
struct FontDescriptor {
    std::optional<QString> family;
    std::optional<QString> name;
    double weight = FontWeight::regular;

    bool operator==(const FontDescriptor&) const = default;
};

// The typography of one kind of text. Fixed at construction; the font,
// paragraph style and attributes are derived once, on first use.
class TextStyle {
public:
    TextStyle(std::optional<QString> family, std::optional<QString> name, double weight, double size,
              std::optional<double> lineHeight, double kerning, std::optional<QColor> color,
              TextAlignment alignment);

    struct Changes {
        std::optional<QString> family = std::nullopt;
        std::optional<QString> name = std::nullopt;
        std::optional<double> weight = std::nullopt;
        std::optional<double> size = std::nullopt;
        std::optional<double> lineHeight = std::nullopt;
        std::optional<double> kerning = std::nullopt;
        std::optional<QColor> color = std::nullopt;
        std::optional<TextAlignment> alignment = std::nullopt;
    };
    // A new style with the given fields replaced; an absent change keeps the
    // receiver's value, so optional fields can be set but never cleared.
    TextStyle with(const Changes& changes) const;

    const std::optional<QString>& family() const { return family_; }
    const std::optional<QString>& name() const { return name_; }
    double weight() const { return weight_; }
    double size() const { return size_; }
    const std::optional<double>& lineHeight() const { return lineHeight_; }
    double kerning() const { return kerning_; }
    const std::optional<QColor>& color() const { return color_; }
    TextAlignment alignment() const { return alignment_; }

    const ParagraphStyle& paragraphStyle() const;
    const FontDescriptor& fontDescriptor() const;
    const QFont& font() const;
    const TextAttributes& attributeDictionary() const;

    StyledText apply(const QString& string) const;
    // A copy of `text` with this style's attributes added over its length.
    StyledText apply(const StyledText& text) const;

    bool operator==(const TextStyle& other) const;

private:
    std::optional<QString> family_;
    std::optional<QString> name_;
    double weight_;
    double size_;
    std::optional<double> lineHeight_;
    double kerning_;
    std::optional<QColor> color_;
    TextAlignment alignment_;

    mutable std::optional<ParagraphStyle> paragraphStyle_;
    mutable std::optional<FontDescriptor> fontDescriptor_;
    mutable std::optional<QFont> font_;
    mutable std::optional<TextAttributes> attributeDictionary_;
};

// The pixel size of the desktop's standard text, used where a style says
// "system size".
double systemFontSize();

// The font a descriptor names at a size, or the system font of that size
// and weight when the family is not installed.
QFont resolveFont(const FontDescriptor& descriptor, double size);
QFont::Weight qtWeight(double weight);

}  // namespace viewkit
