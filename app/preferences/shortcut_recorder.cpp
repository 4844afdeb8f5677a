/*
 * Turns raw key presses into a stored key combination and draws it as text. A click starts
 * recording and grabs the keyboard; each press is then judged until one is accepted, clears the
 * value or cancels, and all of these ways out release the grab through stopListening(). Only
 * endRecording() tells the owner, so objectValue_ has to hold its final state before that call. A
 * rejected key leaves its reason in refusal_, which displayText() shows for as long as recording
 * goes on.
 */
#include "app/preferences/shortcut_recorder.h"

#include "platform/keyboard_layout.h"
#include "platform/keymap.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyleOptionFrame>

namespace {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Qt's names the keys by what X11 calls them: Control is Ctrl, Meta is the
// Super key. The stored flags keep the other platform's meaning, so Ctrl is
// stored as Command (see platform/keymap.h).
std::uint64_t modifierFlagsForQt(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ControlModifier) flags |= platform::kModifierFlagCommand;
    if (modifiers & Qt::MetaModifier) flags |= platform::kModifierFlagControl;
    if (modifiers & Qt::AltModifier) flags |= platform::kModifierFlagOption;
    if (modifiers & Qt::ShiftModifier) flags |= platform::kModifierFlagShift;
    return flags;
}

// Either sign is enough: Qt's group-switch flag or a level modifier held in the native X state.
bool typedWithAltGr(const QKeyEvent& event) {
    return (event.modifiers() & Qt::GroupSwitchModifier) || platform::xStateHoldsLevelModifier(event.nativeModifiers());
}

}  // namespace

std::optional<SRShortcut> shortcutFromKeyEvent(const QKeyEvent& event) {
    if (isModifierKey(event.key()) || typedWithAltGr(event)) return std::nullopt;
    // With Ctrl+Shift+K the flags hold Command and Shift; taking Shift away leaves Command, so the
    // key goes on. With Shift+K nothing is left and the key is rejected.
    const std::uint64_t flags = modifierFlagsForQt(event.modifiers());
    // Shift alone is no modifier here: it is how capitals are typed.
    if ((flags & ~platform::kModifierFlagShift) == 0) return std::nullopt;
    // The scan code names the physical key whatever the layout, while key() below follows the
    // layout and supplies only the text. A key without an entry in the table gives no shortcut,
    // even with the right modifiers held.
    const auto keyCode = platform::virtualKeyCodeForXKeycode(event.nativeScanCode());
    if (!keyCode) return std::nullopt;
    const QString name = QKeySequence(event.key()).toString(QKeySequence::PortableText);
    SRShortcut shortcut;
    shortcut.keyCode = static_cast<std::uint16_t>(*keyCode);
    shortcut.modifierFlags = flags;
    shortcut.charactersIgnoringModifiers = name;
    // A one-character name such as "K" is stored here as "k", while a longer one such as "F5"
    // stays as it is. Shift has no influence, so Ctrl+Shift+K stores "k" as well.
    shortcut.characters = name.size() == 1 ? name.toLower() : name;
    return shortcut;
}

// Reverses the mapping of modifierFlagsForQt(), so the two have to change together. Command and
// Shift with "k" give "Ctrl+Shift+K"; Command with empty text and key code 40 gives "Ctrl+Key 40".
QString shortcutDisplayText(std::uint16_t keyCode, std::uint64_t modifierFlags, const QString& charactersIgnoringModifiers) {
    QStringList parts;
    if (modifierFlags & platform::kModifierFlagCommand) parts << QStringLiteral("Ctrl");
    if (modifierFlags & platform::kModifierFlagControl) parts << QStringLiteral("Super");
    if (modifierFlags & platform::kModifierFlagOption) parts << QStringLiteral("Alt");
    if (modifierFlags & platform::kModifierFlagShift) parts << QStringLiteral("Shift");
    parts << (charactersIgnoringModifiers.isEmpty() ? QStringLiteral("Key %1").arg(keyCode)
                                                    : charactersIgnoringModifiers.toUpper());
    return parts.join(u'+');
}

Recorder::Recorder(QWidget* parent) : QWidget(parent) {
    isCopyKeystroke = [](int keyCode, std::uint64_t flags) {
        return platform::isCopyKeystrokeInAnyLayout(keyCode, flags);
    };
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
}

// Does not call didEndRecording, so an owner can write a value back from inside that callback
// without starting another round.
void Recorder::setObjectValue(std::optional<SRShortcut> value) {
    objectValue_ = std::move(value);
    QWidget::update();
}

QString Recorder::displayText() const {
    if (recording_) return refusal_.isEmpty() ? QStringLiteral("Type shortcut") : refusal_;
    if (!objectValue_) return QStringLiteral("Record Shortcut");
    return shortcutDisplayText(objectValue_->keyCode, objectValue_->modifierFlags,
                               objectValue_->charactersIgnoringModifiers.value_or(QString()));
}

QSize Recorder::sizeHint() const { return {120, 22}; }
QSize Recorder::minimumSizeHint() const { return {60, 22}; }

void Recorder::mousePressEvent(QMouseEvent* event) {
    // Accepted before the checks, so that a click which starts nothing is not passed on to the
    // parent widget either.
    event->accept();
    if (!isEnabled() || recording_) return;
    if (shouldBeginRecording && !shouldBeginRecording()) return;
    beginRecording();
}

void Recorder::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The keypad flag is left out of the test, so Delete on the keypad clears too. With Ctrl held
    // these keys are not plain and are judged below like other combinations.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        stopListening();
        return;
    }
    if (plain && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        // Clearing counts as a finished recording: the owner is called and finds no value. Escape
        // above skips that call and leaves the held value untouched.
        objectValue_.reset();
        endRecording();
        return;
    }
    const auto shortcut = shortcutFromKeyEvent(*event);
    QString refusal;
    if (!shortcut) {
        // A modifier alone may be the start of a combination, anything else
        // is told what it lacks.
        if (!isModifierKey(event->key())) {
            refusal = typedWithAltGr(*event) ? QStringLiteral("AltGr cannot be used")
                                             : QStringLiteral("Hold Ctrl, Alt or Super");
        }
    } else if (isCopyKeystroke && isCopyKeystroke(shortcut->keyCode, shortcut->modifierFlags)) {
        refusal = QStringLiteral("Ctrl+C is the copy key");
    }
    // A lone modifier gets here with an empty refusal, so an earlier message stays on display
    // until a different one replaces it. The comparison with refusal_ saves a repaint when the
    // same message comes again.
    if (!shortcut || !refusal.isEmpty()) {
        // Refused; still recording.
        if (!refusal.isEmpty() && refusal != refusal_) {
            refusal_ = refusal;
            QWidget::update();
        }
        return;
    }
    objectValue_ = shortcut;
    endRecording();
}

void Recorder::focusOutEvent(QFocusEvent* event) {
    // Leaving the control cancels a recording in progress.
    if (recording_) stopListening();
    QWidget::focusOutEvent(event);
}

void Recorder::changeEvent(QEvent* event) {
    // Disabling the control in the middle of a recording, as ShortcutInput::update() can do, must
    // also give the keyboard back.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && recording_) stopListening();
    QWidget::changeEvent(event);
}

void Recorder::beginRecording() {
    recording_ = true;
    // stopListening() leaves the old message in place, so it is emptied here; otherwise a new
    // recording would open with the last refusal instead of the prompt.
    refusal_.clear();
    setFocus(Qt::MouseFocusReason);
    // The whole keyboard, while listening: a global shortcut (the clipboard
    // helper's own among them) is a passive grab, which an active one
    // overrides, so every key typed reaches the recorder instead of
    // starting a capture that sends Ctrl+C here.
    grabKeyboard();
    QWidget::update();
}

void Recorder::stopListening() {
    recording_ = false;
    releaseKeyboard();
    QWidget::update();
}

void Recorder::endRecording() {
    // The grab has to be gone before the owner is called: ShortcutInput may open a modal alert
    // from this callback, and its keys would otherwise still go to the recorder.
    stopListening();
    if (didEndRecording) didEndRecording();
}

void Recorder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    if (recording_) frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                   recording_ ? QPalette::PlaceholderText : QPalette::Text));
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter, displayText());
}
