#pragma once
#include <QPointer>

class QWidget;

namespace platform {

// Gives the keyboard back to the window and widget that had it when a modal
// panel, alert or dialog opened, once it has closed. With no window manager
// nothing activates the window again: its focus widget would still take the
// keys while the window's own shortcuts (Ctrl+K) went nowhere.
class FocusReturn {
public:
    // `fallback`'s window is used when no window is active at the start.
    explicit FocusReturn(QWidget* fallback = nullptr);
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> widget_;
};

}  // namespace platform
