/*
 * Derives a button's look from its parameters and its pressed state. The mouse handlers test the
 * pointer's position, change a flag and call update(), which sets fill and title style from
 * scratch, so nothing is left over from an earlier state. A release inside ends in the parameters'
 * callback.
 */
#include "viewkit/colored_button.h"

#include <QMouseEvent>

#include "viewkit/colors.h"
#include "viewkit/layout_constraint.h"
#include "viewkit/text_styles.h"

namespace viewkit {

namespace {

TextStyle centred(const TextStyle& style) { return style.with({.alignment = TextAlignment::center}); }

}  // namespace

ColoredButton::ColoredButton(Parameters parameters)
    : ComponentOf(std::move(parameters)),
      titleView(QLVTextField::labelWithString(QString())),
      titleViewTextStyle(centred(TextStyles::regularWhite())) {
    // Called here because virtual calls made in a base class constructor would not reach the
    // overrides below.
    build();
    setMouseTracking(true);
}

ColoredButton::ColoredButton(const QString& titleText, bool highlight)
    : ColoredButton(Parameters{titleText, highlight, {}}) {}

void ColoredButton::setUpViews() {
    titleView->setLineBreakMode(LineBreakMode::byWordWrapping);
    titleView->setParent(this);
    // The button handles the mouse itself, also over its title.
    titleView->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCornerRadius(4.0);
}

void ColoredButton::setUpConstraints() {
    // The title also wants to be at most the button's width less 16, at a
    // low priority; the four equalities below already give exactly that.
    activate({
        equal(topAnchor(titleView), topAnchor(this), 3),
        equal(bottomAnchor(titleView), bottomAnchor(this), -3),
        equal(leadingAnchor(titleView), leadingAnchor(this), 8),
        equal(trailingAnchor(titleView), trailingAnchor(this), -8),
    });
}

void ColoredButton::update() {
    setFillColor(Colors::grey800());
    titleViewTextStyle = centred(TextStyles::regularWhite());
    titleView->setAttributedStringValue(titleViewTextStyle.apply(titleView->attributedStringValue()));
    // Looks the callback up when fired: setOnClick() stores a new one without running update(), so
    // a copy taken here would go stale.
    onPress_ = [this] {
        if (current().onClick) current().onClick();
    };
    titleView->setAttributedStringValue(titleViewTextStyle.apply(current().titleText));
    if (current().highlight) setFillColor(Colors::green800());
    // Comes last so that pressed wins over highlighted: a highlighted button held down is filled
    // grey500, not green800, and only its title style still tells it apart.
    if (pressed_) {
        setFillColor(Colors::grey500());
        titleViewTextStyle = centred(current().highlight ? TextStyles::regularAccent() : TextStyles::regularBlack());
        titleView->setAttributedStringValue(titleViewTextStyle.apply(titleView->attributedStringValue()));
    }
}

bool ColoredButton::inside(const QPointF& position) const {
    // The far edges are outside: at width 100, x = 99.5 is inside and x = 100 is not.
    return position.x() >= 0 && position.y() >= 0 && position.x() < width() && position.y() < height();
}

void ColoredButton::hoverTest(bool isInside) {
    if (isInside == hovered_) return;
    hovered_ = isInside;
    update();
}

void ColoredButton::mouseMoveEvent(QMouseEvent* event) { hoverTest(inside(event->position())); }

void ColoredButton::enterEvent(QEnterEvent* event) { hoverTest(inside(event->position())); }

void ColoredButton::leaveEvent(QEvent*) { hoverTest(false); }

void ColoredButton::mousePressEvent(QMouseEvent* event) {
    const bool isInside = inside(event->position());
    if (isInside == pressed_) return;
    pressed_ = isInside;
    update();
}

void ColoredButton::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position is tested again. The pressed state is dropped before the callback runs.
    if (!pressed_) return;
    const bool isInside = inside(event->position());
    pressed_ = false;
    update();
    if (isInside && onPress_) onPress_();
}

}  // namespace viewkit
