#include "clipboard/app_delegate.h"
#include "clipboard/elapsed.h"
#include "clipboard/helper_settings.h"
#include "clipboard/key_code_for_character.h"
#include "platform/keymap.h"
#include "platform/log.h"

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
    if (!enabled || !known) {
        hotKey.reset();
        return;
    }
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
    if (auto code = keyCodeForCharacter(QStringLiteral("c"), services_.keyboardLayout)) {
        auto keycode = platform::xKeycodeForVirtualKeyCode(*code);
        if (keycode && services_.syntheticKeys.postControlKeystroke(*keycode)) platform::printLine("Sent cmd C");
    }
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
