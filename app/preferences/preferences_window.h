#pragma once
#include <QWidget>

// The preferences window: fixed 340 by 300, titled "Preferences", closable
// but neither resizable nor minimisable. Closing only hides it; it is
// centred once, when it is made.
class PreferencesWindow final : public QWidget {
    Q_OBJECT
public:
    PreferencesWindow();

    // Puts view in as the whole content, replacing any earlier one.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return contentView_; }

    // Shows the window in front and gives it the keyboard focus.
    void makeKeyAndOrderFront();

private:
    QWidget* contentView_ = nullptr;
};
