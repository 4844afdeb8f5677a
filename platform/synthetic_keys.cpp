#include "platform/synthetic_keys.h"

#include "platform/x11_connection.h"

#include <QObject>
#include <QTimer>
// After Qt: Xlib defines macros (Bool, Status) that clash with its headers.
#include "platform/keyboard_layout_x11.h"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>

namespace platform {
namespace {

constexpr std::chrono::milliseconds kPollInterval{10};
// A key held longer than this does not hold back the copy for ever.
constexpr std::chrono::milliseconds kLongestWait{2000};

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

    void postControlKeystroke(unsigned keycode, std::function<void()> posted) override {
        const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
        waitForKeysUp(deadline, [this, keycode, posted = std::move(posted)] {
            send(keycode);
            if (posted) posted();
        });
    }

private:
    void waitForKeysUp(std::chrono::steady_clock::time_point deadline, std::function<void()> then) {
        if (!available_ || !anyKeyDown(connection_.display()) || std::chrono::steady_clock::now() >= deadline) {
            then();
            return;
        }
        // Dropped with this object: nothing runs after the helper's end.
        QTimer::singleShot(kPollInterval, &context_, [this, deadline, then = std::move(then)]() mutable {
            waitForKeysUp(deadline, std::move(then));
        });
    }

    void send(unsigned keycode) {
        if (!available_ || keycode == 0) return;
        Display* display = connection_.display();
        KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        if (control == 0) return;
        // In a Cyrillic or Greek group the key types no Latin letter, and a
        // program that matches shortcuts by symbol would read Control and a
        // Cyrillic letter: the keystroke goes out in the Latin group, and the
        // user's group comes back right after it.
        const int active = activeGroup(display);
        const int latin = asciiCapableGroup(display).value_or(active);
        if (latin != active) XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(latin));
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        if (latin != active) XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(active));
        XFlush(display);
    }

    X11Connection& connection_;
    QObject context_;
    bool available_ = false;
};

}  // namespace

std::unique_ptr<SyntheticKeys> makeX11SyntheticKeys(X11Connection& connection) {
    return std::make_unique<X11SyntheticKeys>(connection);
}

}  // namespace platform
