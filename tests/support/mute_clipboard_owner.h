#pragma once
// Last among the includes of a test: Xlib defines macros (None, Bool) that
// clash with Qt and GoogleTest headers.
#include <X11/Xlib.h>

namespace testsupport {

// Takes the CLIPBOARD selection on a connection of its own and never
// answers a request for it, like a hung or careless clipboard owner.
class MuteClipboardOwner {
public:
    MuteClipboardOwner() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        XSync(display_, False);
    }
    // False once another program has taken the clipboard.
    bool owns() const { return XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False)) == window_; }
    ~MuteClipboardOwner() { XCloseDisplay(display_); }
    MuteClipboardOwner(const MuteClipboardOwner&) = delete;
    MuteClipboardOwner& operator=(const MuteClipboardOwner&) = delete;

protected:
    Display* display_;
    Window window_;
};

}  // namespace testsupport
