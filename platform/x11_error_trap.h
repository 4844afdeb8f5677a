#pragma once
#include <X11/Xlib.h>

namespace platform {

// Catches the X errors of a few requests instead of letting Xlib's default
// handler end the process: install, make the requests, then firstError()
// syncs with the server and reports what came back. The previous handler is
// restored on destruction. Main thread only.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // 0 (Success) when none of the requests so far failed, else the first
    // error code (BadAccess when another client holds a grab).
    int firstError();

private:
    static int handle(Display* display, XErrorEvent* event);
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
    X11ErrorTrap* outer_;
    int error_ = Success;
};

}  // namespace platform
