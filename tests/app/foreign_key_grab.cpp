/*
 * Grabs a key on the root window through an X connection of its own, whose closing ends the grab.
 */
#include "tests/app/foreign_key_grab.h"

#include <X11/Xlib.h>

ForeignKeyGrab::ForeignKeyGrab(unsigned xKeycode, unsigned xModifiers) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XGrabKey(display, static_cast<int>(xKeycode), xModifiers, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    // Makes the server process the buffered grab before the constructor returns.
    XSync(display, False);
    display_ = display;
}

ForeignKeyGrab::~ForeignKeyGrab() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}
