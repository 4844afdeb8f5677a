/*
 * Keeps the title and the highlighted flag in the object and writes both into the Qt button after
 * each change.
 */
#include "viewkit/button.h"

#include <QPointer>

namespace viewkit {

Button::Button(const QString& titleText, bool highlight, QWidget* parent)
    : QPushButton(parent), titleText_(titleText), highlight_(highlight) {
    connect(this, &QPushButton::clicked, this, [this] { handlePress(); });
    setAutoDefault(false);
    applyValues();
}

void Button::setTitleText(const QString& text) {
    titleText_ = text;
    applyValues();
}

void Button::setHighlight(bool highlight) {
    highlight_ = highlight;
    applyValues();
}

void Button::setOnClick(Callback<void()> callback) {
    onClick_ = std::move(callback);
    applyValues();
}

void Button::applyValues() {
    setText(titleText_);
    setDown(highlight_);
}

void Button::handlePress() {
    // The callback may delete this button; the QPointer then turns null, and the last step leaves
    // the dead object's members alone.
    QPointer<Button> self(this);
    if (onClick_) onClick_();
    // A click releases the button; a highlighted one keeps its look.
    if (self) setDown(highlight_);
}

}  // namespace viewkit
