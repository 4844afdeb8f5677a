/*
 * Tests a key combination by really grabbing it on the root window, once per lock state. Each grab
 * obtained is released before the next attempt, and the first BadAccess settles the answer.
 */
#include "platform/key_grab_probe.h"

#include "platform/x11_error_trap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <array>
#include <memory>

namespace platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

unsigned numLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    unsigned mask = 0;
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                // Unused slots in the map hold 0, so a keyboard without Num Lock must not match
                // them. A hit in row 4 gives 1 << 4, which is Mod2Mask.
                if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
                    mask = 1u << modifier;
                }
            }
        }
        XFreeModifiermap(map);
    }
    return mask ? mask : Mod2Mask;
}

}  // namespace

KeyGrabProbe probeKeyGrab(unsigned xKeycode, unsigned xModifiers) {
    // A connection of our own: a grab made through Qt's connection, or
    // through the one our hot keys use, could meet our own grabs.
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return KeyGrabProbe::NoDisplay;
    const Window root = DefaultRootWindow(display.get());
    const unsigned numLock = numLockMask(display.get());
    // A grab matches the modifier state exactly, so one made without the lock bits says nothing
    // about the others.
    const std::array<unsigned, 4> variants = {0u, LockMask, numLock, LockMask | numLock};

    bool taken = false;
    for (unsigned variant : variants) {
        // A fresh trap for each variant keeps one attempt's error from being read as the next
        // one's.
        X11ErrorTrap trap(display.get());
        XGrabKey(display.get(), static_cast<int>(xKeycode), xModifiers | variant, root, False, GrabModeAsync,
                 GrabModeAsync);
        if (trap.firstError() == BadAccess) {
            taken = true;
        } else {
            XUngrabKey(display.get(), static_cast<int>(xKeycode), xModifiers | variant, root);
        }
        if (taken) break;
    }
    XSync(display.get(), False);
    return taken ? KeyGrabProbe::Taken : KeyGrabProbe::Free;
}

}  // namespace platform
