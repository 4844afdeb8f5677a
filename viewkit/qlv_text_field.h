#pragma once
#include <QWidget>
#include <optional>

#include "viewkit/styled_text.h"

namespace viewkit {

// The read-only label of the components. It draws the styled texts a
// TextStyle makes with their fixed line height honoured exactly: each line
// is exactly that tall and its glyphs sit centred in it.
class QLVTextField : public QWidget {
public:
    explicit QLVTextField(QWidget* parent = nullptr);

    // A label as the components make them, drawn in the label colour (the
    // palette's text colour) unless the text or setTextColor() gives one.
    static QLVTextField* labelWithString(const QString& string, QWidget* parent = nullptr);

    const StyledText& attributedStringValue() const { return text_; }
    void setAttributedStringValue(const StyledText& text);
    QString stringValue() const { return text_.string; }
    void setStringValue(const QString& string);

    // The offset worked out from the last text set; absent without a fixed
    // line height.
    const std::optional<double>& baselineOffset() const { return baselineOffset_; }

    const std::optional<QColor>& textColor() const { return textColor_; }
    void setTextColor(std::optional<QColor> color);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // 0 means no limit.
    int maximumNumberOfLines() const { return maximumNumberOfLines_; }
    void setMaximumNumberOfLines(int lines);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    // The lines the text takes in a frame of this width and height: what
    // paintEvent draws, exposed so that layout can be checked without pixels.
    struct Line {
        QString text;
        double baselineY;
    };
    std::vector<Line> layoutLines(double width, double height) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;
    double lineHeight() const;
    bool wraps() const;
    // Drops the measured size and tells the layout.
    void layoutChanged();

    StyledText text_;
    std::optional<double> baselineOffset_;
    std::optional<QColor> textColor_;
    LineBreakMode lineBreakMode_ = LineBreakMode::byClipping;
    int maximumNumberOfLines_ = 0;
    bool selectable_ = false;
    // The widest paragraph unwrapped (at most 4096) and the paragraphs'
    // count, measured once per text.
    struct Natural {
        double width = 0;
        int lines = 0;
    };
    const Natural& natural() const;
    mutable std::optional<Natural> natural_;
};

}  // namespace viewkit
