/*
 * Remembers the active window and its focused widget on construction and restores both on
 * destruction, so an instance must outlive the dialog it surrounds.
 */
#include "platform/focus_return.h"

#include <QApplication>
#include <QWidget>

namespace platform {

FocusReturn::FocusReturn(QWidget* fallback) {
    QWidget* window = QApplication::activeWindow();
    if (!window && fallback) window = fallback->window();
    window_ = window;
    if (window) widget_ = window->focusWidget();
}

FocusReturn::~FocusReturn() {
    // A window hidden in the meantime is left alone.
    if (!window_ || !window_->isVisible()) return;
    window_->activateWindow();
    if (widget_ && widget_->window() == window_ && widget_->isVisible()) {
        widget_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

}  // namespace platform
