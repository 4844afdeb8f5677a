#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform {

class X11Connection;

// A key combination in the X server's terms: a keycode and a modifier mask
// (ShiftMask, ControlMask, Mod1Mask, Mod4Mask...). Caps Lock and Num Lock
// never take part.
struct HotKeyCombo {
    unsigned keycode = 0;
    unsigned modifiers = 0;
    bool operator==(const HotKeyCombo&) const = default;
};

// A registered global hot key; destroying it releases the combination.
class HotKeyRegistration {
public:
    virtual ~HotKeyRegistration() = default;
    virtual HotKeyCombo keyCombo() const = 0;
};

// System-wide shortcuts: onKeyDown runs on the main thread at every press
// of the combination, whatever window has the focus, with the press's time
// on the X server's clock (milliseconds, 32 bits that wrap; 0 when unknown).
class GlobalHotKeys {
public:
    using OnKeyDown = std::function<void(unsigned long serverTimeMs)>;
    virtual ~GlobalHotKeys() = default;
    // nullptr when the combination cannot be taken (another client holds
    // it); *error then says why.
    virtual std::unique_ptr<HotKeyRegistration> registerHotKey(HotKeyCombo combo, OnKeyDown onKeyDown,
                                                               std::string* error) = 0;
    // Runs `pressed` for a press that a grab took but whose registration
    // was released before the press was read (the helper let it go while
    // the press waited): without it, that key would reach no one.
    virtual void onOrphanedPress(std::function<void(HotKeyCombo)> pressed) { (void)pressed; }
};

// Passive key grabs on the root window of the connection's screen.
std::unique_ptr<GlobalHotKeys> makeX11GlobalHotKeys(X11Connection& connection);

}  // namespace platform
