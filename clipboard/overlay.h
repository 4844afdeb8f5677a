#pragma once
#include "clipboard/overlay_window.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <functional>

namespace clipboard {

// The toast's content: a dark pill with the words "Copied to Quillarium".
// A click anywhere on it runs onClick.
class NotificationView final : public QWidget {
    Q_OBJECT
public:
    NotificationView();
    std::function<void()> onClick;
    QLabel* textField;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setUpViews();
    void setUpConstraints();
};

// A small borderless window above the others that never takes the keyboard
// focus. Its corners are cut with a window shape, so it is round also
// without a compositor.
class Overlay final : public QWidget, public OverlayWindow {
    Q_OBJECT
public:
    explicit Overlay(NotificationView* contentView);
    NotificationView* contentView() const { return contentView_; }

    void placeOnScreen() override;
    void orderFront() override;
    void orderOut() override;
    void animateAlpha(double alpha, double duration, std::function<void()> completion) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NotificationView* contentView_;
    QPointer<QPropertyAnimation> animation_;
};

inline constexpr int kOverlayWidth = 200;
inline constexpr int kOverlayHeight = 40;
inline constexpr int kOverlayCornerRadius = 20;

}  // namespace clipboard
