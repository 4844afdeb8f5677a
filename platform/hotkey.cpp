#include "platform/hotkey.h"

#include "platform/x11_connection.h"
#include "platform/x11_error_trap.h"

#include <QMetaObject>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <deque>
#include <list>

namespace platform {
namespace {

unsigned numLockMask(Display* display) {
    unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    return mask ? mask : Mod2Mask;
}

// The lock states a grab must also cover, or Caps/Num Lock would defeat it.
std::array<unsigned, 4> lockVariants(Display* display) {
    unsigned num = numLockMask(display);
    return {0u, LockMask, num, LockMask | num};
}

class X11GlobalHotKeys;

class X11HotKey final : public HotKeyRegistration {
public:
    X11HotKey(X11GlobalHotKeys& owner, HotKeyCombo combo, GlobalHotKeys::OnKeyDown onKeyDown)
        : owner_(owner), combo_(combo), onKeyDown_(std::move(onKeyDown)) {}
    ~X11HotKey() override;
    HotKeyCombo keyCombo() const override { return combo_; }
    void fire(Time time) const {
        if (onKeyDown_) onKeyDown_(time);
    }

private:
    X11GlobalHotKeys& owner_;
    HotKeyCombo combo_;
    GlobalHotKeys::OnKeyDown onKeyDown_;
};

class X11GlobalHotKeys final : public GlobalHotKeys {
public:
    explicit X11GlobalHotKeys(X11Connection& connection) : connection_(connection) {
        // Key autorepeat then reaches us as presses without the release the
        // server would otherwise put before each of them.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(connection_.display(), True, &supported);
        listenerId_ = connection_.addListener([this](XEvent& event) { onEvent(event); });
    }
    ~X11GlobalHotKeys() override { connection_.removeListener(listenerId_); }

    std::unique_ptr<HotKeyRegistration> registerHotKey(HotKeyCombo combo, OnKeyDown onKeyDown,
                                                       std::string* error) override {
        Display* display = connection_.display();
        Window root = DefaultRootWindow(display);
        int failure = Success;
        {
            X11ErrorTrap trap(display);
            for (unsigned variant : lockVariants(display)) {
                XGrabKey(display, static_cast<int>(combo.keycode), combo.modifiers | variant, root, False,
                         GrabModeAsync, GrabModeAsync);
            }
            failure = trap.firstError();
            if (failure != Success) ungrab(combo);
        }
        // The round trips above may have read events into Xlib's queue.
        QMetaObject::invokeMethod(&connection_, [c = &connection_] { c->processPendingEvents(); },
                                  Qt::QueuedConnection);
        if (failure != Success) {
            if (error) {
                *error = failure == BadAccess ? "the combination is already taken by another program"
                                              : "the X server refused the key grab (error " +
                                                    std::to_string(failure) + ")";
            }
            return nullptr;
        }
        auto hotKey = std::make_unique<X11HotKey>(*this, combo, std::move(onKeyDown));
        live_.push_back(hotKey.get());
        return hotKey;
    }

    void onOrphanedPress(std::function<void(HotKeyCombo)> pressed) override { orphaned_ = std::move(pressed); }

    void release(X11HotKey* hotKey) {
        live_.remove(hotKey);
        // Another registration may hold the same combination.
        for (auto* other : live_) {
            if (other->keyCombo() == hotKey->keyCombo()) return;
        }
        X11ErrorTrap trap(connection_.display());
        ungrab(hotKey->keyCombo());
        // Presses it took may still wait to be read.
        released_.push_back(hotKey->keyCombo());
        if (released_.size() > 4) released_.pop_front();
    }

private:
    void ungrab(HotKeyCombo combo) {
        Display* display = connection_.display();
        for (unsigned variant : lockVariants(display)) {
            XUngrabKey(display, static_cast<int>(combo.keycode), combo.modifiers | variant,
                       DefaultRootWindow(display));
        }
    }

    void onEvent(XEvent& event) {
        if (event.type == KeyRelease) {
            onRelease(event.xkey);
            return;
        }
        if (event.type != KeyPress) return;
        Display* display = connection_.display();
        const unsigned ignored = LockMask | numLockMask(display);
        const unsigned state = event.xkey.state & 0xFFu & ~ignored;
        HotKeyCombo pressed{event.xkey.keycode, state};
        for (auto* hotKey : std::list<X11HotKey*>(live_)) {
            if (hotKey->keyCombo() != pressed) continue;
            if (isAutorepeat(event.xkey)) return;
            heldKeycode_ = event.xkey.keycode;
            hotKey->fire(event.xkey.time);
            return;
        }
        // No key press comes here but through a grab of ours.
        if (std::find(released_.begin(), released_.end(), pressed) == released_.end()) return;
        if (isAutorepeat(event.xkey)) return;
        heldKeycode_ = event.xkey.keycode;
        if (orphaned_) orphaned_(pressed);
    }

    // The passive grab stays active until the key goes up, so its presses
    // and its release come to us: a key held down is one press however long
    // it autorepeats. The release also ends the grab, and with it the
    // keyboard goes back to the focused window.
    bool isAutorepeat(const XKeyEvent& press) {
        if (press.keycode == heldKeycode_) return true;
        // Without detectable autorepeat every repeat is a release and a press
        // with the same time stamp.
        if (press.keycode == releasedKeycode_ && press.time == releasedAt_) {
            heldKeycode_ = press.keycode;
            return true;
        }
        return false;
    }

    void onRelease(const XKeyEvent& release) {
        if (release.keycode != heldKeycode_) return;
        heldKeycode_ = 0;
        releasedKeycode_ = release.keycode;
        releasedAt_ = release.time;
    }

    X11Connection& connection_;
    int listenerId_ = 0;
    std::list<X11HotKey*> live_;
    std::deque<HotKeyCombo> released_;  // the last few combinations let go
    std::function<void(HotKeyCombo)> orphaned_;
    unsigned heldKeycode_ = 0;  // the hot key whose key is down, 0 when none
    unsigned releasedKeycode_ = 0;
    Time releasedAt_ = 0;
};

X11HotKey::~X11HotKey() { owner_.release(this); }

}  // namespace

std::unique_ptr<GlobalHotKeys> makeX11GlobalHotKeys(X11Connection& connection) {
    return std::make_unique<X11GlobalHotKeys>(connection);
}

}  // namespace platform
