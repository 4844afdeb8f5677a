#pragma once
#include <QString>
#include <cstdint>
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
};

std::unique_ptr<KeyboardLayout> makeX11KeyboardLayout(X11Connection& connection);

// The key the clipboard helper presses with Control to copy: the first key,
// by virtual key code, that types "c" in the layout; absent when none does.
std::optional<int> copyKeyVirtualKeyCode(const KeyboardLayout& layout);

// Whether a stored shortcut is that keystroke itself, Control alone with
// that key: grabbed, it would take every copy of the desktop and the
// helper's own keystroke.
bool isCopyKeystroke(int virtualKeyCode, std::uint64_t modifierFlags, const KeyboardLayout& layout);

// The same on the X server's present layout, through a connection of its
// own; false without a server.
bool isCopyKeystrokeOnDisplay(int virtualKeyCode, std::uint64_t modifierFlags);

}  // namespace platform
