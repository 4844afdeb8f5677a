#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class X11Connection;

// What the keys type in the current keyboard layout.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // The character the key with this X keycode types without modifiers in
    // the active layout group; empty when it types none.
    virtual QString characterForKeycode(unsigned keycode) const = 0;
    // Runs `changed` after every change of the layout (another layout
    // chosen, the layouts replaced with setxkbmap), replacing an earlier one.
    virtual void watchChanges(std::function<void()> changed) { (void)changed; }
};

std::unique_ptr<KeyboardLayout> makeX11KeyboardLayout(X11Connection& connection);

// The key the clipboard helper presses with Control to copy: the first key,
// by virtual key code, that types "c" in the layout; absent when none does.
std::optional<int> copyKeyVirtualKeyCode(const KeyboardLayout& layout);

// Whether a stored shortcut is that keystroke itself, Control alone with
// that key: grabbed, it would take every copy of the desktop and the
// helper's own keystroke.
bool isCopyKeystroke(int virtualKeyCode, std::uint64_t modifierFlags, const KeyboardLayout& layout);

// Whether a shortcut is that keystroke in any Latin group of the X
// server's present keyboard, or on the US layout the key codes are named
// after: recorded, it would be the copy keystroke in some layout the user
// types in. Read through a connection of its own; without a server only
// the US layout counts.
bool isCopyKeystrokeInAnyLayout(int virtualKeyCode, std::uint64_t modifierFlags);

}  // namespace platform
