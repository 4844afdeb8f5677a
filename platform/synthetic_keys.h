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
    // active. Waits first, without blocking the event loop, until the user
    // has let go of every key (at most two seconds): a held Shift would
    // change the keystroke, and while the shortcut's own key is down its
    // grab would take the keystroke. `posted` then runs on the main thread,
    // also when the keystroke could not be sent (no XTEST).
    virtual void postControlKeystroke(unsigned keycode, std::function<void()> posted) = 0;
};

// Through the XTEST extension.
std::unique_ptr<SyntheticKeys> makeX11SyntheticKeys(X11Connection& connection);

}  // namespace platform
