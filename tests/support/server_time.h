#pragma once
// Last among the includes of a test: Xlib defines macros (None, Bool) that
// clash with Qt and GoogleTest headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testsupport {

// The server's time now: that of an empty append to `window`, which must
// select PropertyChangeMask. Only that event is taken from the queue.
inline Time serverTime(Display* display, Window window) {
    XChangeProperty(display, window, XInternAtom(display, "QUILL_TEST_SERVER_TIME", False), XA_STRING, 8,
                    PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

}  // namespace testsupport
