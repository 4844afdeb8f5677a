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
    // A key without Control, Option or Command (only a hand-edited suite
    // holds one) would turn every press of that key anywhere into a capture;
    // with Shift alone, every typed capital letter.
    constexpr std::uint64_t kHolding =
        platform::kModifierFlagCommand | platform::kModifierFlagControl | platform::kModifierFlagOption;
    const bool modifierless = known && (shortcut.modifierFlags & kHolding) == 0;
    if (!enabled || !known || modifierless) {
        hotKey.reset();
        if (enabled && modifierless && refusedShortcut_ != shortcut) {
            platform::systemLog("[QuillariumClipboard] INFO: The custom shortcut holds none of Ctrl, Alt or Super; "
                                "it is not registered");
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
    if (services_.focusedWindow.isTerminal()) {
        // Control+C in a terminal interrupts the program running there. A
        // terminal's selection is its PRIMARY selection: it is read directly
        // and no key is sent.
        services_.focusedWindow.readOwnSelection([self = QPointer<AppDelegate>(this)](std::optional<QString> text) {
            if (!self) return;
            if (text) {
                self->capture(*text);
            } else {
                self->nothingCopied();
            }
        });
        return;
    }
    const std::optional<int> code = keyCodeForCharacter(QStringLiteral("c"), services_.keyboardLayout);
    const std::optional<unsigned> keycode = code ? platform::xKeycodeForVirtualKeyCode(*code) : std::nullopt;
    if (!keycode) {
        nothingCopied();
        return;
    }
    // The keystroke waits until the user lets go of the shortcut; the checks
    // count from the keystroke.
    const unsigned heldKeycode = hotKey ? hotKey->keyCombo().keycode : 0;
    services_.syntheticKeys.postControlKeystroke(
        *keycode, heldKeycode, [self = QPointer<AppDelegate>(this)](bool sent) {
            if (!self) return;
            if (!sent) {
                self->nothingCopied();
                return;
            }
            platform::printLine("Sent cmd C");
            self->copyKeystrokeSent_ = self->services_.clock.monotonicSeconds();
            self->checkPasteboardAfterCopy(self->services_.pasteboard.changeCount());
        });
}

void AppDelegate::checkPasteboardAfterCopy(long countBefore) {
    auto handled = std::make_shared<bool>(false);
    // Only a change after the keystroke is its copy: text that was on the
    // clipboard before is never passed off as the selection.
    auto captureCopy = [this, handled, countBefore] {
        if (services_.pasteboard.changeCount() == countBefore) return false;
        auto text = services_.pasteboard.plainText();
        if (!text) return false;
        *handled = true;
        // This copy is the shortcut's: the watcher must not pair it with a
        // later manual copy of the same text.
        if (doubleCopyWatch_) doubleCopyWatch_->forgetCurrentCopy();
        capture(*text);
        return true;
    };
    oneShots_.schedule(0.1, [handled, captureCopy] {
        if (!*handled) captureCopy();
    });
    oneShots_.schedule(0.25, [this, handled, captureCopy] {
        if (*handled) return;
        *handled = true;
        if (!captureCopy()) nothingCopied();
    });
}

void AppDelegate::nothingCopied() {
    platform::systemLog("[QuillariumClipboard] INFO: Nothing was copied; no note is made");
}

}  // namespace clipboard
