/*
 * Sets up an editable field and switches its frame and background off and on together.
 */
#include "viewkit/text_input.h"

namespace viewkit {

namespace {
constexpr int intrinsicHeight = 22;
}

TextInput::TextInput(QWidget* parent) : ControlledTextField(parent) {
    setReadOnly(false);
    setEnabled(true);
    setHandlesOwnCommands(true);
}

void TextInput::setUsesInvisibleStyle(bool invisible) {
    if (usesInvisibleStyle_ == invisible) return;
    usesInvisibleStyle_ = invisible;
    setFrame(!invisible);
    QPalette colors = palette();
    // Turning the style off restores the default palette's Base, not a colour set beforehand.
    colors.setColor(QPalette::Base, invisible ? QColor(Qt::transparent) : QPalette().color(QPalette::Base));
    setPalette(colors);
    QWidget::update();
}

QSize TextInput::sizeHint() const { return {ControlledTextField::sizeHint().width(), intrinsicHeight}; }

// The height is the smaller of 22 and the widget's own minimum: 0 gives 0, 30 gives 22.
QSize TextInput::minimumSizeHint() const {
    return {ControlledTextField::minimumSizeHint().width(), std::min(intrinsicHeight, minimumHeight())};
}

}  // namespace viewkit
