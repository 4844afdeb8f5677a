#pragma once
#include <functional>
#include <memory>

namespace platform {

class X11Connection;

// Keystrokes sent as if the user had typed them, to the window that has the
// keyboard focus.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;
    // Control held while the key with this X keycode is pressed and
    // released, typed in the keyboard's ASCII-capable layout group so that
    // programs read Control and the key's Latin letter whatever layout is
    // active. Waits first, without blocking the event loop, however long the
    // user holds them, until the key `heldKeycode` (the shortcut's) and every
    // modifier key are up: a held Shift would change the keystroke, our
    // Control release would release the user's, and while the shortcut's key
    // is down its grab would take the keystroke. `posted` then runs on the
    // main thread, with false when nothing was sent: no XTEST, or keys still
    // held after a minute (a stuck key).
    virtual void postControlKeystroke(unsigned keycode, unsigned heldKeycode, std::function<void(bool sent)> posted) = 0;
};

// Through the XTEST extension.
std::unique_ptr<SyntheticKeys> makeX11SyntheticKeys(X11Connection& connection);

}  // namespace platform
