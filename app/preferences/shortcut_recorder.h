#pragma once
#include "settings/sr_shortcut_key.h"

#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;

// The control in which a shortcut is recorded: a click starts recording,
// the next key pressed together with Ctrl, Alt or Super ends it. Escape
// cancels; Backspace or Delete clears the value. Keys without one of those
// (Shift alone included) are refused, and the control then says what is
// missing, so a letter or capital can never become a global shortcut. So
// are keys typed with AltGr (a stored shortcut cannot hold it) and Ctrl+C
// itself, the keystroke the clipboard helper sends to copy.
class Recorder final : public QWidget {
    Q_OBJECT
public:
    explicit Recorder(QWidget* parent = nullptr);

    const std::optional<SRShortcut>& objectValue() const { return objectValue_; }
    void setObjectValue(std::optional<SRShortcut> value);

    // Always false; writes are ignored.
    bool allowsEmptyModifierFlags() const { return false; }
    void setAllowsEmptyModifierFlags(bool) {}

    bool isRecording() const { return recording_; }
    // What the control shows: the shortcut, a prompt while recording, or an
    // invitation when it holds none.
    QString displayText() const;

    // Asked before recording starts; no answer means yes.
    std::function<bool()> shouldBeginRecording;
    // Called once a recording ends with a new value or a cleared one; not
    // after a cancel or a refused key.
    std::function<void()> didEndRecording;
    // Whether a key code and modifier flags are the copy keystroke; the
    // default asks the X server's present layout.
    std::function<bool(int keyCode, std::uint64_t modifierFlags)> isCopyKeystroke;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void beginRecording();
    void endRecording();
    // Ends listening without a new value.
    void stopListening();

    std::optional<SRShortcut> objectValue_;
    bool recording_ = false;
    QString refusal_;  // what the last refused key lacked or was, while recording
};

// The shortcut a key press stands for: the physical key as a virtual key
// code and the held modifiers as modifier-flag bits. Nothing for a key
// without Ctrl, Alt or Super, a key typed with AltGr, a modifier key alone,
// or a key outside the key table.
std::optional<SRShortcut> shortcutFromKeyEvent(const QKeyEvent& event);

// "Ctrl+Shift+C": the modifiers as this system's keyboard names them, then
// the key.
QString shortcutDisplayText(std::uint16_t keyCode, std::uint64_t modifierFlags, const QString& charactersIgnoringModifiers);
