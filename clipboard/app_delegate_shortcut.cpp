#include "clipboard/app_delegate.h"
#include "clipboard/elapsed.h"
#include "clipboard/helper_settings.h"
#include "clipboard/key_code_for_character.h"
#include "platform/keymap.h"
#include "platform/log.h"

#include <QPointer>

namespace clipboard {

platform::HotKeyCombo AppDelegate::hotKeyComboFor(const SRShortcutKey& shortcut, bool* known) const {
    auto keycode = platform::xKeycodeForVirtualKeyCode(shortcut.keyCode);
    *known = keycode.has_value();
    return {keycode.value_or(0), platform::xModifiersForModifierFlags(shortcut.modifierFlags)};
}

void AppDelegate::updateHotKey() {
    const SRShortcutKey shortcut = HelperSettings::customShortcutKey();
    const bool enabled = HelperSettings::customShortcutEnabled();
    bool known = false;
    const platform::HotKeyCombo combo = hotKeyComboFor(shortcut, &known);
    // A key without a modifier (only a hand-edited suite holds one) would
    // turn every press of that key anywhere into a capture.
    const bool modifierless = known && combo.modifiers == 0;
    if (!enabled || !known || modifierless) {
        hotKey.reset();
        if (enabled && modifierless && refusedShortcut_ != shortcut) {
            platform::systemLog("[QuillariumClipboard] INFO: The custom shortcut has no modifier key; it is not "
                                "registered");
        }
        refusedShortcut_ = enabled && modifierless ? std::optional(shortcut) : std::nullopt;
        return;
    }
    refusedShortcut_.reset();
    // The same combination keeps its registration, and the record its
    // handler was given.
    if (hotKey && hotKey->keyCombo() == combo) return;
    hotKey.reset();
    std::string error;
    hotKey = services_.hotKeys.registerHotKey(combo, [this, shortcut] { handleHotKey(shortcut); }, &error);
    if (!hotKey) {
        platform::systemLog("[QuillariumClipboard] INFO: Cannot register the custom shortcut: " + error);
    }
}

void AppDelegate::handleHotKey(const SRShortcutKey& shortcut) {
    platform::printLine("Press " + shortcut.description().toStdString());
    const double now = services_.clock.monotonicSeconds();
    bool copies = true;
    if (HelperSettings::customShortcutDouble()) {
        // A press arms; the next press less than a second later copies.
        copies = hotKeyLastPressed && elapsedMicroseconds(*hotKeyLastPressed, now) < kOneSecond;
    }
    if (copies) copySelectionAndCapture();
    hotKeyLastPressed = now;
}

void AppDelegate::copySelectionAndCapture() {
    const std::optional<QString> previous = services_.pasteboard.plainText();
    if (services_.focusedWindow.isTerminal()) {
        // Control+C in a terminal interrupts the program running there. A
        // terminal's selection is its PRIMARY selection: it is read directly
        // and no key is sent. Nothing selected there: the clipboard's text,
        // as after a copy that copied nothing.
        if (auto selection = services_.focusedWindow.ownSelection()) {
            capture(*selection);
        } else {
            checkPasteboardAfterCopy(previous);
        }
        return;
    }
    const std::optional<int> code = keyCodeForCharacter(QStringLiteral("c"), services_.keyboardLayout);
    const std::optional<unsigned> keycode = code ? platform::xKeycodeForVirtualKeyCode(*code) : std::nullopt;
    if (!keycode) {
        checkPasteboardAfterCopy(previous);
        return;
    }
    // The keystroke waits until the user lets go of the shortcut; the checks
    // count from the keystroke.
    services_.syntheticKeys.postControlKeystroke(*keycode, [self = QPointer<AppDelegate>(this), previous] {
        if (!self) return;
        platform::printLine("Sent cmd C");
        self->checkPasteboardAfterCopy(previous);
    });
}

void AppDelegate::checkPasteboardAfterCopy(const std::optional<QString>& previous) {
    auto handled = std::make_shared<bool>(false);
    auto captureOnce = [this, handled](const QString& text) {
        *handled = true;
        // This copy is the shortcut's: the watcher must not pair it with a
        // later manual copy of the same text.
        if (doubleCopyWatch_) doubleCopyWatch_->forgetCurrentCopy();
        capture(text);
    };
    oneShots_.schedule(0.1, [this, handled, previous, captureOnce] {
        if (*handled) return;
        auto text = services_.pasteboard.plainText();
        if (text && (!previous || *text != *previous)) captureOnce(*text);
    });
    oneShots_.schedule(0.25, [this, handled, captureOnce] {
        if (*handled) return;
        *handled = true;
        if (auto text = services_.pasteboard.plainText()) captureOnce(*text);
    });
}

}  // namespace clipboard
