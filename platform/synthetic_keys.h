#pragma once
#include <memory>

namespace platform {

class X11Connection;

// Keystrokes sent as if the user had typed them, to the window that has the
// keyboard focus.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;
    // Control held while the key with this X keycode is pressed and
    // released. Waits first (at most one second) until the user has let go
    // of every key, so that a held Shift or Alt does not change the
    // keystroke. False when the keystroke could not be sent.
    virtual bool postControlKeystroke(unsigned keycode) = 0;
};

// Through the XTEST extension.
std::unique_ptr<SyntheticKeys> makeX11SyntheticKeys(X11Connection& connection);

}  // namespace platform
