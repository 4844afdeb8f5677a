#pragma once
#include <QWidget>

// The preferences window: fixed 340 by 300 (wider when the desktop's font
// needs it), titled "Preferences — Quillarium", closable but neither resizable nor
// minimisable. Closing only hides it; it is centred once, at its first show.
class PreferencesWindow final : public QWidget {
    Q_OBJECT
public:
    PreferencesWindow();

    // Puts view in as the whole content, replacing any earlier one.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return contentView_; }

    // Shows the window in front and gives it the keyboard focus.
    void makeKeyAndOrderFront();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* contentView_ = nullptr;
    bool centred_ = false;
};
