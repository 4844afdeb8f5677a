/*
 * Draws the toast and fades it. The content view paints the pill and passes clicks to onClick,
 * while the window around it fixes the size, cuts the shape and animates the opacity. The window
 * starts fully transparent, so showing it takes both orderFront and a fade up; orderOut hides it
 * without touching the opacity.
 */
#include "clipboard/overlay.h"

#include "platform/x11_connection.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace clipboard {

NotificationView::NotificationView() : textField(new QLabel(QStringLiteral("Copied to Quillarium"))) {
    setUpViews();
    setUpConstraints();
}

void NotificationView::setUpViews() {
    QPalette palette = textField->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    textField->setPalette(palette);
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    textField->setFont(font);
}

void NotificationView::setUpConstraints() {
    // The label keeps its natural size, centred both ways.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textField, 0, Qt::AlignCenter);
}

void NotificationView::paintEvent(QPaintEvent*) {
    // A solid dark fill stands in for the blurred material.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 30, 235));
    painter.drawRoundedRect(rect(), kOverlayCornerRadius, kOverlayCornerRadius);
}

void NotificationView::mousePressEvent(QMouseEvent* event) {
    // Accepted even without a handler, so the click does not travel on to the parent widget.
    event->accept();
    if (onClick) onClick();
}

Overlay::Overlay(NotificationView* contentView) : contentView_(contentView) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(contentView_);
    setFixedSize(kOverlayWidth, kOverlayHeight);
    setWindowOpacity(0.0);
}

void Overlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), kOverlayCornerRadius, kOverlayCornerRadius);
    // A mask has whole pixels and no partial transparency; the smooth edge comes from the
    // antialiased painting inside it.
    setMask(QRegion(pill.toFillPolygon().toPolygon()));
}

void Overlay::placeOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // On a 1920x1080 screen at the origin this gives x = (1920 - 200) / 2 = 860 and y = 1080 - 100
    // - 40 = 940. The area's own x and y matter when the primary screen does not start at 0,0.
    move(area.x() + (area.width() - width()) / 2, area.y() + area.height() - 100 - height());
}

void Overlay::orderFront() {
    show();
    raise();
}

void Overlay::orderOut() { hide(); }

void Overlay::animateAlpha(double alpha, double duration, std::function<void()> completion) {
    // A new fade takes over the window's opacity from the running one.
    if (animation_) animation_->stop();
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(static_cast<int>(duration * 1000));
    // With no start value set, the fade begins at the current opacity: one cut short at 0.4
    // continues from 0.4.
    animation->setEndValue(alpha);
    // Each step goes out as it is set: a compositor then shows the fade, not
    // only its last step.
    connect(animation, &QPropertyAnimation::valueChanged, this, [] { platform::flushQtConnection(); });
    // Qt emits finished only when the end is reached, so a fade stopped by a newer one never runs
    // its completion.
    connect(animation, &QPropertyAnimation::finished, this, [completion = std::move(completion)] {
        if (completion) completion();
    });
    animation_ = animation;
    // The animation deletes itself once stopped; animation_ is a QPointer and then reads null, so
    // the next call does not stop a deleted object.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace clipboard
