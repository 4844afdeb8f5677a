#include "viewkit/qlv_text_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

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
    updateGeometry();
    QWidget::update();
}

void QLVTextField::setStringValue(const QString& string) { setAttributedStringValue(StyledText{string, {}}); }

void QLVTextField::setTextColor(std::optional<QColor> color) {
    textColor_ = std::move(color);
    QWidget::update();
}

void QLVTextField::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    updateGeometry();
    QWidget::update();
}

void QLVTextField::setMaximumNumberOfLines(int lines) {
    maximumNumberOfLines_ = lines;
    updateGeometry();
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

    // Break the text into the lines it would take without a height limit.
    // Word wrapping breaks inside a word only when the word alone is wider
    // than the line.
    struct Piece {
        qsizetype paragraph;
        qsizetype start;
        QString text;
    };
    std::vector<Piece> lines;
    QTextOption option;
    option.setWrapMode(lineBreakMode_ == LineBreakMode::byCharWrapping ? QTextOption::WrapAnywhere
                       : wraps()                                        ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                                        : QTextOption::NoWrap);
    const QStringList paragraphs = text_.string.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            lines.push_back({p, line.textStart(), paragraph.mid(line.textStart(), line.textLength())});
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines.push_back({p, 0, QString()});
    }

    // Keep the lines within the line limit. When the frame is tall enough
    // for all of them, the last kept line is cut short if text remains;
    // otherwise what does not fit is simply clipped.
    const double framedLines = height / lineHeight + 1e-6;
    const bool truncatesLast = maximumNumberOfLines_ >= 1 && framedLines >= maximumNumberOfLines_;
    size_t visible = lines.size();
    if (maximumNumberOfLines_ > 0) visible = std::min<size_t>(visible, size_t(maximumNumberOfLines_));
    if (!truncatesLast) visible = std::min<size_t>(visible, size_t(std::ceil(height / lineHeight - 1e-6)));
    std::vector<Line> result;
    const Qt::TextElideMode elide = elideModeOf(lineBreakMode_);
    for (size_t i = 0; i < visible; ++i) {
        QString text = lines[i].text;
        if (truncatesLast && i == visible - 1 && visible < lines.size()) {
            // The rest of this line's paragraph, spaces kept as typed; a
            // later paragraph only shows as the ellipsis.
            const Piece& last = lines[i];
            text = paragraphs[last.paragraph].mid(last.start);
            if (last.paragraph + 1 < paragraphs.size()) text += QChar(0x2026);
            text = metrics.elidedText(text, Qt::ElideRight, available);
        } else if (!wraps() && elide != Qt::ElideNone) {
            text = metrics.elidedText(text, elide, available);
        }
        result.push_back({text, i * lineHeight + offset + metrics.ascent()});
    }
    return result;
}

QSize QLVTextField::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    double width = 0;
    int lines = 0;
    for (const QString& paragraph : text_.string.split(QLatin1Char('\n'))) {
        width = std::max(width, metrics.horizontalAdvance(paragraph));
        ++lines;
    }
    if (maximumNumberOfLines_ > 0) lines = std::min(lines, maximumNumberOfLines_);
    return QSize(qCeil(width + 2 * sideInset), qCeil(lines * lineHeight()));
}

QSize QLVTextField::minimumSizeHint() const { return QSize(0, 0); }

bool QLVTextField::hasHeightForWidth() const { return wraps(); }

int QLVTextField::heightForWidth(int width) const {
    return qCeil(double(layoutLines(width, 1e9).size()) * lineHeight());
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
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace viewkit
