/*
 * Turns a style's fixed fields into a font, a paragraph style and text attributes, and matches the
 * design's font families to what is installed. Applying a style asks for its attributes, which ask
 * for the font, which in turn asks for the descriptor and resolves it. Each result is kept in a
 * mutable optional on first request and returned by reference, so it lives no longer than the
 * style. No method clears these caches; that works because the fields they derive from have no
 * setters.
 */
#include "viewkit/text_style.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace viewkit {

namespace {

bool isInstalled(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// The installed family that stands in for a family the design names.
std::optional<QString> installedFamily(const QString& family) {
    // This match ignores case, but the substitutes below compare exactly: a missing "menlo" gets
    // none.
    if (isInstalled(family)) return family;
    // Either name may stand in for the other; with both missing, the system's fixed-width font is
    // used.
    if (family == QLatin1String("Menlo") || family == QLatin1String("Monaco")) {
        for (const char* candidate : {"Monaco", "Menlo"}) {
            if (isInstalled(QLatin1String(candidate))) return QString::fromLatin1(candidate);
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    if (family == QLatin1String("Arial")) {
        QFont sans(family);
        sans.setStyleHint(QFont::SansSerif);
        // QFontInfo reports the family Qt really matched, which may not be Arial.
        return QFontInfo(sans).family();
    }
    return std::nullopt;
}

QFont systemFontOf(double size, double weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Pixel sizes are whole numbers, so 12.5 becomes 13.
    font.setPixelSize(qRound(size));
    font.setWeight(qtWeight(weight));
    return font;
}

}  // namespace

double systemFontSize() { return 13.0; }

QFont::Weight qtWeight(double weight) {
    if (weight <= -0.6) return QFont::ExtraLight;
    if (weight <= -0.3) return QFont::Light;
    if (weight < 0.2) return QFont::Normal;
    if (weight < 0.3) return QFont::Medium;
    if (weight < 0.5) return QFont::Bold;
    return QFont::Black;
}

QFont resolveFont(const FontDescriptor& descriptor, double size) {
    // The name wins over the family; when the name is not found, the family is not tried.
    std::optional<QString> requested = descriptor.name ? descriptor.name : descriptor.family;
    if (!requested) return systemFontOf(size, descriptor.weight);
    std::optional<QString> family = installedFamily(*requested);
    if (!family) return systemFontOf(size, descriptor.weight);
    QFont font(*family);
    font.setPixelSize(qRound(size));
    font.setWeight(qtWeight(descriptor.weight));
    return font;
}

TextStyle::TextStyle(std::optional<QString> family, std::optional<QString> name, double weight, double size,
                     std::optional<double> lineHeight, double kerning, std::optional<QColor> color,
                     TextAlignment alignment)
    : family_(std::move(family)),
      name_(std::move(name)),
      weight_(weight),
      size_(size),
      lineHeight_(lineHeight),
      kerning_(kerning),
      color_(std::move(color)),
      alignment_(alignment) {}

// Goes through the constructor, so the new style starts with empty caches and derives its own
// results.
TextStyle TextStyle::with(const Changes& changes) const {
    return TextStyle(changes.family ? changes.family : family_, changes.name ? changes.name : name_,
                     changes.weight.value_or(weight_), changes.size.value_or(size_),
                     changes.lineHeight ? changes.lineHeight : lineHeight_, changes.kerning.value_or(kerning_),
                     changes.color ? changes.color : color_, changes.alignment.value_or(alignment_));
}

const ParagraphStyle& TextStyle::paragraphStyle() const {
    if (!paragraphStyle_) {
        ParagraphStyle style;
        // Equal bounds pin the line height: 16 sets both to 16.
        if (lineHeight_) {
            style.minimumLineHeight = *lineHeight_;
            style.maximumLineHeight = *lineHeight_;
        }
        style.alignment = alignment_;
        paragraphStyle_ = style;
    }
    return *paragraphStyle_;
}

const FontDescriptor& TextStyle::fontDescriptor() const {
    if (!fontDescriptor_) {
        FontDescriptor descriptor;
        // With neither family nor name, the system font's family is filled in; with only a name,
        // the family stays empty.
        if (family_) {
            descriptor.family = family_;
        } else if (!name_) {
            descriptor.family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        }
        descriptor.name = name_;
        descriptor.weight = weight_;
        fontDescriptor_ = descriptor;
    }
    return *fontDescriptor_;
}

const QFont& TextStyle::font() const {
    if (!font_) {
        QFont font = resolveFont(fontDescriptor(), size_);
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning_);
        font_ = font;
    }
    return *font_;
}

const TextAttributes& TextStyle::attributeDictionary() const {
    if (!attributeDictionary_) {
        TextAttributes attributes;
        attributes.font = font();
        attributes.kern = kerning_;
        attributes.paragraphStyle = paragraphStyle();
        // The offset depends on the line height as well as the font, so a style without a line
        // height leaves it unset.
        if (lineHeight_) attributes.baselineOffset = baselineOffsetFor(*lineHeight_, font());
        if (color_) attributes.foregroundColor = color_;
        attributeDictionary_ = attributes;
    }
    return *attributeDictionary_;
}

StyledText TextStyle::apply(const QString& string) const { return StyledText{string, attributeDictionary()}; }

StyledText TextStyle::apply(const StyledText& text) const {
    StyledText copy = text;
    copy.attributes.add(attributeDictionary());
    return copy;
}

// Caches are left out: they follow from these fields, and equal styles may differ in which ones
// are filled.
bool TextStyle::operator==(const TextStyle& other) const {
    return family_ == other.family_ && name_ == other.name_ && weight_ == other.weight_ && size_ == other.size_ &&
           lineHeight_ == other.lineHeight_ && kerning_ == other.kerning_ && color_ == other.color_ &&
           alignment_ == other.alignment_;
}

}  // namespace viewkit
