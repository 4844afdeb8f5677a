#include "platform/synthetic_keys.h"

#include "platform/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {
namespace {

bool anyKeyDown(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return std::any_of(std::begin(keys), std::end(keys), [](char byte) { return byte != 0; });
}

class X11SyntheticKeys final : public SyntheticKeys {
public:
    explicit X11SyntheticKeys(X11Connection& connection) : connection_(connection) {
        int event = 0, error = 0, major = 0, minor = 0;
        available_ = XTestQueryExtension(connection_.display(), &event, &error, &major, &minor);
    }

    bool postControlKeystroke(unsigned keycode) override {
        if (!available_) return false;
        Display* display = connection_.display();
        KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        if (control == 0 || keycode == 0) return false;
        // Bounded: a key held for longer than a second does not stop the copy.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (anyKeyDown(display) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XFlush(display);
        return true;
    }

private:
    X11Connection& connection_;
    bool available_ = false;
};

}  // namespace

std::unique_ptr<SyntheticKeys> makeX11SyntheticKeys(X11Connection& connection) {
    return std::make_unique<X11SyntheticKeys>(connection);
}

}  // namespace platform
