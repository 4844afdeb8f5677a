#include "viewkit/qlv_text_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <array>
#include <cmath>
#include <limits>

namespace viewkit {

namespace {

constexpr double sideInset = 2;

std::optional<double> fixedLineHeight(const StyledText& text) {
    const auto& paragraph = text.attributes.paragraphStyle;
    if (!paragraph || !paragraph->minimumLineHeight || *paragraph->minimumLineHeight <= 0) return std::nullopt;
    return paragraph->minimumLineHeight;
}

Qt::TextElideMode elideModeOf(LineBreakMode mode) {
    switch (mode) {
        case LineBreakMode::byTruncatingHead: return Qt::ElideLeft;
        case LineBreakMode::byTruncatingMiddle: return Qt::ElideMiddle;
        case LineBreakMode::byClipping: return Qt::ElideNone;
        default: return Qt::ElideRight;
    }
}

// At most `wanted` lines of a paragraph broken at `width`. A long paragraph
// is broken in growing leading parts: a line ends in a part where it ends
// in the whole once another line follows it, so only about as much text as
// the lines hold is shaped, however long the paragraph.
QStringList breakParagraph(const QString& paragraph, const QFont& font, const QTextOption& option, double width,
                           size_t wanted) {
    const double perLine = width / std::max(1.0, QFontMetricsF(font).averageCharWidth()) + 1;
    qsizetype length = wanted > 1000 ? paragraph.size() : qsizetype(double(wanted + 1) * perLine) + 64;
    for (;;) {
        const bool whole = length >= paragraph.size();
        const QString part = whole ? paragraph : paragraph.left(length);
        QTextLayout layout(part, font);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid() && size_t(lines.size()) <= wanted;
             line = layout.createLine()) {
            line.setLineWidth(width);
            lines << part.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (whole || size_t(lines.size()) > wanted) {
            while (size_t(lines.size()) > wanted) lines.removeLast();
            return lines;
        }
        length *= 2;
    }
}

// The natural width of a paragraph, at most 4096: wider than any label is
// shown, so a long text is neither measured to its end nor laid out at that
// width when a layout asks for its height.
constexpr double widest = 4096;

// The widths of single characters in one font, measured once each: ASCII
// in a table, anything else (a grapheme cluster) by its text.
struct CharacterWidths {
    std::array<double, 128> ascii;
    QHash<QString, double> others;
    CharacterWidths() { ascii.fill(-1); }
};

// Whether the paragraph is surely wider than `width`, told from the widths
// of its characters one by one, kept per font. Qt decodes a colour emoji's
// bitmap each time it is asked for its advance (over 10 µs a character), so
// measuring a long emoji line costs milliseconds on every change; cached
// widths cost a lookup. A sum of characters only estimates a whole (kerning
// and joining shapes narrow it a little), hence the margin.
bool surelyWiderThan(const QFont& font, const QFontMetricsF& metrics, const QString& paragraph, double width) {
    constexpr double margin = 1.25;
    if (paragraph.size() < 64) return false;
    thread_local QHash<QString, CharacterWidths> widthsByFont;
    CharacterWidths& widths = widthsByFont[font.key()];
    if (widths.others.size() > 8192) widths.others.clear();
    // Made only for text beyond ASCII: an ASCII character before another is
    // a character of its own.
    std::optional<QTextBoundaryFinder> clusters;
    double sum = 0;
    for (qsizetype at = 0, size = paragraph.size(); at < size && sum < width * margin;) {
        const char16_t unit = paragraph.at(at).unicode();
        if (unit < 128 && (at + 1 == size || paragraph.at(at + 1).unicode() < 128)) {
            double& known = widths.ascii[unit];
            if (known < 0) known = metrics.horizontalAdvance(QChar(unit));
            sum += known;
            ++at;
            continue;
        }
        if (!clusters) clusters.emplace(QTextBoundaryFinder::Grapheme, paragraph);
        clusters->setPosition(at);
        const qsizetype end = std::max(at + 1, clusters->toNextBoundary());
        const QString character = paragraph.mid(at, end - at);
        auto known = widths.others.constFind(character);
        if (known == widths.others.cend()) known = widths.others.insert(character, metrics.horizontalAdvance(character));
        sum += *known;
        at = end;
    }
    return sum >= width * margin;
}

// The width a line of the paragraph needs: its advance and what its last
// glyph reaches beyond it (the arm of a "T" or "F"), which line breaking
// counts too; without it "SWIFT" breaks before its "T" in a frame of its
// own advance.
double advanceOf(const QFont& font, const QFontMetricsF& metrics, const QString& paragraph) {
    if (surelyWiderThan(font, metrics, paragraph, widest)) return widest;
    for (qsizetype length = 1024; length < paragraph.size(); length *= 4) {
        if (metrics.horizontalAdvance(paragraph.left(length)) >= widest) return widest;
    }
    const bool measurable = !paragraph.isEmpty() && !paragraph.back().isSurrogate();
    const double overhang = measurable ? std::max(0.0, -metrics.rightBearing(paragraph.back())) : 0;
    return std::min(widest, metrics.horizontalAdvance(paragraph) + overhang);
}

}  // namespace

QLVTextField::QLVTextField(QWidget* parent) : QWidget(parent) {}

QLVTextField* QLVTextField::labelWithString(const QString& string, QWidget* parent) {
    // No colour of its own: the label colour is the palette's text colour
    // wherever the label ends up.
    auto* label = new QLVTextField(parent);
    label->setStringValue(string);
    return label;
}

void QLVTextField::setAttributedStringValue(const StyledText& text) {
    const std::optional<double> lineHeight = fixedLineHeight(text);
    baselineOffset_.reset();
    if (!text.string.isEmpty() && lineHeight && text.attributes.font) {
        baselineOffset_ = baselineOffsetFor(*lineHeight, *text.attributes.font);
    }
    StyledText held = text;
    held.attributes.baselineOffset.reset();
    if (!held.string.isEmpty() && held.attributes.paragraphStyle) {
        held.attributes.paragraphStyle->allowsDefaultTighteningForTruncation = false;
    }
    if (!held.string.isEmpty() && textColor_ && !held.attributes.foregroundColor) {
        held.attributes.foregroundColor = textColor_;
    }
    text_ = std::move(held);
    layoutChanged();
    QWidget::update();
}

void QLVTextField::setStringValue(const QString& string) { setAttributedStringValue(StyledText{string, {}}); }

void QLVTextField::setTextColor(std::optional<QColor> color) {
    textColor_ = std::move(color);
    QWidget::update();
}

void QLVTextField::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    layoutChanged();
    QWidget::update();
}

void QLVTextField::setMaximumNumberOfLines(int lines) {
    maximumNumberOfLines_ = lines;
    layoutChanged();
    QWidget::update();
}

QFont QLVTextField::textFont() const { return text_.attributes.font.value_or(font()); }

double QLVTextField::lineHeight() const {
    return fixedLineHeight(text_).value_or(QFontMetricsF(textFont()).lineSpacing());
}

bool QLVTextField::wraps() const {
    return lineBreakMode_ == LineBreakMode::byWordWrapping || lineBreakMode_ == LineBreakMode::byCharWrapping;
}

std::vector<QLVTextField::Line> QLVTextField::layoutLines(double width, double height) const {
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double lineHeight = this->lineHeight();
    const double offset =
        baselineOffset_.value_or((lineHeight - metrics.ascent() - metrics.descent()) / 2);
    const double available = std::max(0.0, width - 2 * sideInset);

    // How many lines can show: the line limit, and unless the last line is
    // cut, what the frame holds. Breaking stops one line after that, which
    // tells whether text remains, so a long text costs no more than a short.
    const double framedLines = height / lineHeight + 1e-6;
    const bool truncatesLast = maximumNumberOfLines_ >= 1 && framedLines >= maximumNumberOfLines_;
    size_t shown = std::numeric_limits<size_t>::max();
    if (maximumNumberOfLines_ > 0) shown = size_t(maximumNumberOfLines_);
    if (!truncatesLast) shown = std::min(shown, size_t(std::max(0.0, std::ceil(height / lineHeight - 1e-6))));

    // Break the text into lines. Word wrapping breaks inside a word only
    // when the word alone is wider than the line.
    struct Piece {
        qsizetype paragraph;
        QString text;
    };
    std::vector<Piece> lines;
    QTextOption option;
    option.setWrapMode(lineBreakMode_ == LineBreakMode::byCharWrapping ? QTextOption::WrapAnywhere
                       : wraps()                                        ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                                        : QTextOption::NoWrap);
    const QStringList paragraphs = text_.string.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size() && lines.size() <= shown; ++p) {
        const size_t wanted = shown == std::numeric_limits<size_t>::max() ? shown : shown + 1 - lines.size();
        const QStringList broken = breakParagraph(paragraphs[p], font, option, available, wanted);
        for (const QString& line : broken) lines.push_back({p, line});
        if (broken.isEmpty()) lines.push_back({p, QString()});
    }

    // When text remains, the last line shown is cut short; otherwise what
    // does not fit is simply clipped.
    const size_t visible = std::min(lines.size(), shown);
    std::vector<Line> result;
    const Qt::TextElideMode elide = elideModeOf(lineBreakMode_);
    for (size_t i = 0; i < visible; ++i) {
        QString text = lines[i].text;
        if (truncatesLast && i == visible - 1 && visible < lines.size()) {
            // Spaces stay as typed. The next line, when it continues this
            // paragraph, holds all that could still fit; a later paragraph
            // shows only as the ellipsis.
            const Piece& next = lines[i + 1];
            if (next.paragraph == lines[i].paragraph) text += next.text;
            text = metrics.elidedText(text + QChar(0x2026), Qt::ElideRight, available);
        } else if (!wraps() && elide != Qt::ElideNone) {
            text = metrics.elidedText(text, elide, available);
        }
        result.push_back({text, i * lineHeight + offset + metrics.ascent()});
    }
    return result;
}

const QLVTextField::Natural& QLVTextField::natural() const {
    if (!natural_) {
        const QFont font = textFont();
        const QFontMetricsF metrics(font);
        Natural natural;
        for (const QString& paragraph : text_.string.split(QLatin1Char('\n'))) {
            natural.width = std::max(natural.width, advanceOf(font, metrics, paragraph));
            ++natural.lines;
        }
        natural_ = natural;
    }
    return *natural_;
}

QSize QLVTextField::sizeHint() const {
    int lines = natural().lines;
    if (maximumNumberOfLines_ > 0) lines = std::min(lines, maximumNumberOfLines_);
    return QSize(qCeil(natural().width + 2 * sideInset), qCeil(lines * lineHeight()));
}

QSize QLVTextField::minimumSizeHint() const { return QSize(0, 0); }

// A label held to one line is one line tall at any width.
bool QLVTextField::hasHeightForWidth() const { return wraps() && maximumNumberOfLines_ != 1; }

int QLVTextField::heightForWidth(int width) const {
    // Text that fits unwrapped takes one line a paragraph, without a layout.
    if (natural().width < widest && natural().width + 2 * sideInset <= width) return sizeHint().height();
    return qCeil(double(layoutLines(width, 1e9).size()) * lineHeight());
}

void QLVTextField::layoutChanged() {
    natural_.reset();
    updateGeometry();
}

void QLVTextField::paintEvent(QPaintEvent*) {
    if (text_.string.isEmpty()) return;
    QPainter painter(this);
    painter.setFont(textFont());
    const QColor labelColor = textColor_.value_or(palette().color(QPalette::WindowText));
    painter.setPen(text_.attributes.foregroundColor.value_or(labelColor));
    const QFontMetricsF metrics(textFont());
    const double available = width() - 2 * sideInset;
    const TextAlignment alignment =
        text_.attributes.paragraphStyle ? text_.attributes.paragraphStyle->alignment : TextAlignment::natural;
    for (const Line& line : layoutLines(width(), height())) {
        const double advance = metrics.horizontalAdvance(line.text);
        double x = sideInset;
        if (alignment == TextAlignment::center) x += (available - advance) / 2;
        if (alignment == TextAlignment::right) x += available - advance;
        painter.drawText(QPointF(x, line.baselineY), line.text);
    }
}

void QLVTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) layoutChanged();
    QWidget::changeEvent(event);
}

}  // namespace viewkit
