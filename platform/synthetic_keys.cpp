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
#include <vector>

namespace platform {
namespace {

constexpr std::chrono::milliseconds kPollInterval{10};
// Far beyond any hold of a shortcut: only a stuck key lasts this long.
constexpr std::chrono::seconds kLongestWait{60};

// The shortcut's key and every key that is a modifier in the present map.
std::vector<unsigned> keysToWaitFor(Display* display, unsigned heldKeycode) {
    std::vector<unsigned> keys;
    if (heldKeycode) keys.push_back(heldKeycode);
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i) {
            if (map->modifiermap[i]) keys.push_back(map->modifiermap[i]);
        }
        XFreeModifiermap(map);
    }
    return keys;
}

bool anyDown(Display* display, const std::vector<unsigned>& keycodes) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return std::any_of(keycodes.begin(), keycodes.end(),
                       [&](unsigned code) { return code < 256 && (keys[code / 8] >> (code % 8)) & 1; });
}

class X11SyntheticKeys final : public SyntheticKeys {
public:
    explicit X11SyntheticKeys(X11Connection& connection) : connection_(connection) {
        int event = 0, error = 0, major = 0, minor = 0;
        available_ = XTestQueryExtension(connection_.display(), &event, &error, &major, &minor);
    }

    void postControlKeystroke(unsigned keycode, unsigned heldKeycode, std::function<void(bool)> posted) override {
        if (!available_) {
            if (posted) posted(false);
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
        waitForKeysUp(keysToWaitFor(connection_.display(), heldKeycode), deadline,
                      [this, keycode, posted = std::move(posted)](bool up) {
                          const bool sent = up && send(keycode);
                          if (posted) posted(sent);
                      });
    }

private:
    void waitForKeysUp(std::vector<unsigned> keys, std::chrono::steady_clock::time_point deadline,
                       std::function<void(bool up)> then) {
        if (!anyDown(connection_.display(), keys)) {
            then(true);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            then(false);
            return;
        }
        // Dropped with this object: nothing runs after the helper's end.
        QTimer::singleShot(kPollInterval, &context_,
                           [this, keys = std::move(keys), deadline, then = std::move(then)]() mutable {
                               waitForKeysUp(std::move(keys), deadline, std::move(then));
                           });
    }

    bool send(unsigned keycode) {
        if (keycode == 0) return false;
        Display* display = connection_.display();
        KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        if (control == 0) return false;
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
        return true;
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
