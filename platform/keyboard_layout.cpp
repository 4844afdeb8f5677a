#include "platform/keyboard_layout.h"

#include "platform/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace platform {
namespace {

// Latin-1 keysyms equal their code point; others carry it as 0x01000000 | cp.
char32_t unicodeForKeysym(KeySym keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return static_cast<char32_t>(keysym);
    }
    if ((keysym & 0xFF000000UL) == 0x01000000UL) return static_cast<char32_t>(keysym & 0x00FFFFFFUL);
    return 0;
}

class X11KeyboardLayout final : public KeyboardLayout {
public:
    explicit X11KeyboardLayout(X11Connection& connection) : connection_(connection) {}

    QString characterForKeycode(unsigned keycode) const override {
        Display* display = connection_.display();
        int minKeycode = 0, maxKeycode = 0;
        XDisplayKeycodes(display, &minKeycode, &maxKeycode);
        if (static_cast<int>(keycode) < minKeycode || static_cast<int>(keycode) > maxKeycode) return {};
        XkbStateRec state{};
        unsigned group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
        KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), static_cast<int>(group), 0);
        char32_t character = unicodeForKeysym(keysym);
        if (character == 0) return {};
        return QString::fromUcs4(&character, 1);
    }

private:
    X11Connection& connection_;
};

}  // namespace

std::unique_ptr<KeyboardLayout> makeX11KeyboardLayout(X11Connection& connection) {
    return std::make_unique<X11KeyboardLayout>(connection);
}

}  // namespace platform
