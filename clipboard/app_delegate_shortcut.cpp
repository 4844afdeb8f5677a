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
    hotKey = services_.hotKeys.registerHotKey(
        combo, [this, shortcut](unsigned long pressedAt) { handleHotKey(shortcut, pressedAt); }, &error);
    if (!hotKey) {
        platform::systemLog("[QuillariumClipboard] INFO: Cannot register the custom shortcut: " + error);
    }
}

void AppDelegate::refuseShortcut(const SRShortcutKey& shortcut, const std::string& why) {
    if (refusedShortcut_ == shortcut) return;
    refusedShortcut_ = shortcut;
    platform::systemLog("[QuillariumClipboard] INFO: The custom shortcut " + why + "; it is not registered");
}

void AppDelegate::handleHotKey(const SRShortcutKey& shortcut, unsigned long pressedAt) {
    if (passOnCopyKeystroke()) return;
    platform::printLine("Press " + shortcut.description().toStdString());
    const double now = services_.clock.monotonicSeconds();
    bool copies = true;
    if (HelperSettings::customShortcutDouble()) {
        // A press arms; the next press less than a second later copies.
        copies = hotKeyLastPressed && elapsedMicroseconds(*hotKeyLastPressed, now) < kOneSecond;
    }
    if (copies) copySelectionAndCapture(pressedAt);
    hotKeyLastPressed = now;
}

std::optional<platform::HotKeyCombo> AppDelegate::copyKeystrokeCombo() const {
    const std::optional<int> code = platform::copyKeyVirtualKeyCode(services_.keyboardLayout);
    const std::optional<unsigned> keycode = code ? platform::xKeycodeForVirtualKeyCode(*code) : std::nullopt;
    if (!keycode) return std::nullopt;
    return platform::HotKeyCombo{*keycode, platform::xModifiersForModifierFlags(platform::kModifierFlagCommand)};
}

bool AppDelegate::passOnCopyKeystroke() {
    const std::optional<platform::HotKeyCombo> copy = copyKeystrokeCombo();
    if (!hotKey || !copy || hotKey->keyCombo() != *copy) return false;
    // The layout changed and the grab, not yet let go, is now Ctrl+C: the
    // user copied in the focused window. The grab goes, and the keystroke
    // is sent on to that window; it is not captured.
    hotKey.reset();
    refuseShortcut(HelperSettings::customShortcutKey(), "is Ctrl+C, the keystroke the helper sends to copy");
    sendOnCopyKeystroke(*copy);
    return true;
}

void AppDelegate::passOnOrphanedPress(platform::HotKeyCombo pressed) {
    // The grab was let go at a layout change while this press waited to be
    // read: it was the user's Ctrl+C.
    if (pressed == copyKeystrokeCombo()) sendOnCopyKeystroke(pressed);
}

void AppDelegate::sendOnCopyKeystroke(platform::HotKeyCombo copy) {
    // Once the keys are up, as the helper's own keystroke.
    services_.syntheticKeys.postControlKeystroke(copy.keycode, copy.keycode, [](bool sent) {
        if (!sent) {
            platform::systemLog("[QuillariumClipboard] INFO: Ctrl+C could not be passed on to the focused window");
        }
    });
}

void AppDelegate::copySelectionAndCapture(unsigned long pressedAt) {
    if (const std::optional<std::string> why = services_.focusedWindow.notLocal()) {
        // Its program cannot be looked at from here: it may be a terminal
        // whose program Control+C would interrupt. Its selection is taken
        // when it holds one; no key is sent.
        services_.focusedWindow.readOwnSelection(
            [self = QPointer<AppDelegate>(this), why = *why](std::optional<QString> text) {
                if (!self) return;
                if (text) {
                    self->capture(*text, self->services_.focusedWindow.readReplacedBytes());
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
                self->capture(*text, self->services_.focusedWindow.readReplacedBytes());
            } else {
                self->nothingCopied();
            }
        });
        return;
    }
    // Only a change the server timed after the press is the keystroke's
    // copy: the keystroke waits out the press's millisecond.
    if (pressedAt == 0) {
        sendCopyKeystroke(pressedAt);
        return;
    }
    oneShots_.schedule(kKeystrokeAfterPress, [self = QPointer<AppDelegate>(this), pressedAt] {
        if (self) self->sendCopyKeystroke(pressedAt);
    });
}

void AppDelegate::sendCopyKeystroke(unsigned long pressedAt) {
    const std::optional<int> code = platform::copyKeyVirtualKeyCode(services_.keyboardLayout);
    const std::optional<unsigned> keycode = code ? platform::xKeycodeForVirtualKeyCode(*code) : std::nullopt;
    if (!keycode) {
        nothingCopied();
        return;
    }
    // The keystroke waits until the user lets go of the shortcut; the checks
    // count from the keystroke.
    const unsigned heldKeycode = hotKey ? hotKey->keyCombo().keycode : 0;
    services_.syntheticKeys.postControlKeystroke(
        *keycode, heldKeycode, [self = QPointer<AppDelegate>(this), pressedAt](bool sent) {
            if (!self) return;
            if (!sent) {
                self->nothingCopied();
                return;
            }
            platform::printLine("Sent cmd C");
            self->copyKeystrokeSent_ = self->services_.clock.monotonicSeconds();
            self->checkPasteboardAfterCopy(self->services_.pasteboard.changeCount(), pressedAt);
        });
}

void AppDelegate::checkPasteboardAfterCopy(long countBefore, unsigned long pressedAt) {
    // Only a change after the keystroke is its copy: text that was on the
    // clipboard before is never passed off as the selection. The count
    // alone cannot say so: a copy made before the press may reach the
    // helper after it read the count. The X server's time of each change
    // does: only one made after the press is the keystroke's. An application
    // slowed by load takes the clipboard late, or answers late: it is
    // watched for a second from the keystroke, and waited for a second from
    // its change, whichever ends later. Its text comes through the
    // watcher's read, which waits for the owner's answer without holding up
    // the helper or asking again.
    struct Check {
        bool handled = false;
        std::optional<double> changeSeen;  // monotonic seconds
    };
    auto check = std::make_shared<Check>();
    const std::uint64_t claim = doubleCopyWatch_->claimCopyAfter(
        countBefore, pressedAt, [this, check](const QString& text, const CopyTimes& times) {
            if (check->handled) return;
            check->handled = true;
            capture(text, times.replacedBytes, times.hold);
        });
    const double sent = services_.clock.monotonicSeconds();
    auto tryCapture = std::make_shared<std::function<void()>>();
    *tryCapture = [this, check, claim, countBefore, pressedAt, sent, weakTry = std::weak_ptr(tryCapture)] {
        if (check->handled) return;
        const double now = services_.clock.monotonicSeconds();
        if (services_.pasteboard.changeCount() != countBefore &&
            platform::changedAfter(services_.pasteboard.changeTime(), pressedAt)) {
            if (!check->changeSeen) check->changeSeen = now;
            // Reads the change now rather than at the watcher's next poll;
            // a read already asked for is left to its answer.
            doubleCopyWatch_->watcher->poll();
            if (check->handled) return;
        }
        const double until = std::max(sent, check->changeSeen.value_or(sent)) + kCopyPatience;
        if (now >= until) {
            check->handled = true;
            doubleCopyWatch_->dropClaim(claim);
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
