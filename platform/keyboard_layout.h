#pragma once
#include <QString>
#include <memory>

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

}  // namespace platform
