/*
 * Runs the build steps once and paints the box from its fill, border and radius, each setter
 * asking Qt for a repaint.
 */
#include "viewkit/component.h"

#include <QPainter>
#include <QPainterPath>

namespace viewkit {

Component::Component() : QWidget(nullptr) { setGeometry(0, 0, 0, 0); }

void Component::build() {
    if (built_) return;
    built_ = true;
    setUpViews();
    setUpConstraints();
    update();
}

void Component::setFillColor(std::optional<QColor> color) {
    fillColor_ = std::move(color);
    // The plain name would call the virtual update() instead; ColoredButton's sets the fill
    // colour, so the two would call each other without end.
    QWidget::update();
}

void Component::setBorderColor(std::optional<QColor> color) {
    borderColor_ = std::move(color);
    QWidget::update();
}

void Component::setBorderWidth(double width) {
    borderWidth_ = width;
    QWidget::update();
}

void Component::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    QWidget::update();
}

void Component::paintEvent(QPaintEvent*) {
    const bool border = borderColor_ && borderWidth_ > 0;
    if (!fillColor_ && !border) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, cornerRadius_ > 0);
    // A stroke is centred on its path, so moving the path in by half the width keeps it inside: a
    // width of 2 insets by 1.
    const double inset = border ? borderWidth_ / 2 : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius_, cornerRadius_);
    if (fillColor_) painter.fillPath(path, *fillColor_);
    if (border) painter.strokePath(path, QPen(*borderColor_, borderWidth_));
}

}  // namespace viewkit
