#include "clipboard/app_delegate.h"
#include "clipboard/elapsed.h"
#include "clipboard/helper_settings.h"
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
    // Grabbed, the copy keystroke itself would take every Ctrl+C of the
    // desktop, the helper's own included.
    const bool copyKey =
        known && platform::isCopyKeystroke(shortcut.keyCode, shortcut.modifierFlags, services_.keyboardLayout);
    if (!enabled || !known || modifierless || copyKey) {
        hotKey.reset();
        if (enabled && (modifierless || copyKey)) {
            refuseShortcut(shortcut, modifierless ? "holds none of Ctrl, Alt or Super"
                                                  : "is Ctrl+C, the keystroke the helper sends to copy");
        } else {
            refusedShortcut_.reset();
        }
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

void AppDelegate::refuseShortcut(const SRShortcutKey& shortcut, const std::string& why) {
    if (refusedShortcut_ == shortcut) return;
    refusedShortcut_ = shortcut;
    platform::systemLog("[QuillariumClipboard] INFO: The custom shortcut " + why + "; it is not registered");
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
    if (const std::optional<std::string> why = services_.focusedWindow.notLocal()) {
        // Its program cannot be looked at from here: it may be a terminal
        // whose program Control+C would interrupt. Its selection is taken
        // when it holds one; no key is sent.
        services_.focusedWindow.readOwnSelection(
            [self = QPointer<AppDelegate>(this), why = *why](std::optional<QString> text) {
                if (!self) return;
                if (text) {
                    self->capture(*text);
                    return;
                }
                platform::systemLog("[QuillariumClipboard] INFO: The focused window's program is not on this "
                                    "machine as far as can be seen (" + why +
                                    "): no key is sent to it, and it holds no selected text; no note is made");
            });
        return;
    }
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
    const std::optional<int> code = platform::copyKeyVirtualKeyCode(services_.keyboardLayout);
    const std::optional<unsigned> keycode = code ? platform::xKeycodeForVirtualKeyCode(*code) : std::nullopt;
    if (!keycode) {
        nothingCopied();
        return;
    }
    // The layout changed since the grab and the shortcut is now the copy
    // keystroke: sent, it would come back to us as another press.
    if (hotKey && hotKey->keyCombo() == platform::HotKeyCombo{*keycode, platform::xModifiersForModifierFlags(
                                                                             platform::kModifierFlagCommand)}) {
        hotKey.reset();
        refuseShortcut(HelperSettings::customShortcutKey(), "is Ctrl+C, the keystroke the helper sends to copy");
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
    // Only a change after the keystroke is its copy: text that was on the
    // clipboard before is never passed off as the selection. An application
    // slowed by load takes the clipboard late, or answers late: it is
    // watched for a second from the keystroke, and read for a second from
    // its change, whichever ends later.
    struct Check {
        bool handled = false;
        std::optional<double> changeSeen;  // monotonic seconds
    };
    auto check = std::make_shared<Check>();
    const double sent = services_.clock.monotonicSeconds();
    auto tryCapture = std::make_shared<std::function<void()>>();
    *tryCapture = [this, check, countBefore, sent, weakTry = std::weak_ptr(tryCapture)] {
        if (check->handled) return;
        const double now = services_.clock.monotonicSeconds();
        if (services_.pasteboard.changeCount() != countBefore) {
            if (!check->changeSeen) check->changeSeen = now;
            if (auto text = services_.pasteboard.plainText()) {
                check->handled = true;
                // This copy is the shortcut's: the watcher must not pair it
                // with a later manual copy of the same text.
                if (doubleCopyWatch_) doubleCopyWatch_->forgetCurrentCopy();
                capture(*text);
                return;
            }
        }
        const double until = std::max(sent, check->changeSeen.value_or(sent)) + kCopyPatience;
        if (now >= until) {
            check->handled = true;
            nothingCopied();
            return;
        }
        if (auto again = weakTry.lock()) {
            oneShots_.schedule(std::min(kCopyCheckInterval, until - now), [again] { (*again)(); });
        }
    };
    oneShots_.schedule(kCopyCheckInterval, [tryCapture] { (*tryCapture)(); });
}

void AppDelegate::nothingCopied() {
    platform::systemLog("[QuillariumClipboard] INFO: Nothing was copied; no note is made");
}

}  // namespace clipboard
