#include "platform/x11_error_trap.h"

namespace platform {
namespace {
X11ErrorTrap* current = nullptr;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(current) {
    // Errors of requests made before the trap belong to whoever made them.
    XSync(display_, False);
    current = this;
    previous_ = XSetErrorHandler(&X11ErrorTrap::handle);
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    current = outer_;
}

int X11ErrorTrap::firstError() {
    XSync(display_, False);
    return error_;
}

int X11ErrorTrap::handle(Display* display, XErrorEvent* event) {
    if (current && current->display_ == display) {
        if (current->error_ == Success) current->error_ = event->error_code;
        return 0;
    }
    // Another connection's error (Qt's own, for instance): the handler that
    // was there before us decides.
    if (current && current->previous_) return current->previous_(display, event);
    return 0;
}

}  // namespace platform
