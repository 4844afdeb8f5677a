// Copies a text twice as one editor does at two quick presses of Ctrl+C:
//   double_copier TEXT
// One program takes the clipboard, takes it again as soon as the helper has
// read the first copy (at the latest 0.8 s after it), and serves the text
// until another program takes the clipboard. The two copies are then as far
// apart as the helper's read took, never as two program starts on a loaded
// machine. It returns once both copies are made; a child of its own keeps
// serving.
#include "../support/selection_reply.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// At the latest, as a person copying twice within the double-copy rule.
constexpr long kSecondCopyAfterMs = 800;
// Closer than the rule's one-copy span, two takes would be one copy.
constexpr long kSecondCopyNotBeforeMs = 100;

struct Clipboard {
    Display* display;
    Window window;
    Atom clipboard, targets, utf8, utf8Mime, stamp, helperProperty;
    std::string text;
};

// The server's time now: the time of an empty append to our own window.
Time serverTime(const Clipboard& c) {
    XChangeProperty(c.display, c.window, c.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(c.display, c.window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool take(const Clipboard& c, Time at) {
    XSetSelectionOwner(c.display, c.clipboard, c.window, at);
    return XGetSelectionOwner(c.display, c.clipboard) == c.window;
}

// Answers a request for the text; true when it was the helper's read.
bool answer(const Clipboard& c, const XSelectionRequestEvent& request) {
    XEvent reply = testsupport::selectionReplyTo(request);
    const Atom property = request.property == None ? request.target : request.property;
    if (request.target == c.targets) {
        const Atom offered[] = {c.targets, c.utf8, c.utf8Mime, XA_STRING};
        XChangeProperty(c.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
        reply.xselection.property = property;
    } else if (request.target == c.utf8 || request.target == c.utf8Mime || request.target == XA_STRING) {
        XChangeProperty(c.display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.text.data()), int(c.text.size()));
        reply.xselection.property = property;
    }
    XSendEvent(c.display, request.requestor, False, 0, &reply);
    XFlush(c.display);
    return reply.xselection.property != None && request.property == c.helperProperty;
}

// Serves until `until` (server milliseconds) or, with `untilRead`, the
// helper's read; false once another program took the clipboard.
bool serve(const Clipboard& c, bool untilRead, Time until) {
    for (;;) {
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            if (event.type == SelectionClear) return false;
            if (event.type == SelectionRequest && answer(c, event.xselectionrequest) && untilRead) return true;
        }
        if (untilRead && static_cast<long>(serverTime(c) - until) >= 0) return true;
        pollfd socket{ConnectionNumber(c.display), POLLIN, 0};
        ::poll(&socket, 1, untilRead ? 10 : -1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: double_copier TEXT\n");
        return 2;
    }
    int made[2];
    if (::pipe(made) != 0) return 1;
    if (::fork() > 0) {
        // Done once the child made both copies (or failed to).
        ::close(made[1]);
        char done = 0;
        return ::read(made[0], &done, 1) == 1 && done == 'y' ? 0 : 1;
    }
    ::close(made[0]);
    const auto report = [&](bool ok) {
        const char done = ok ? 'y' : 'n';
        (void)!::write(made[1], &done, 1);
        ::close(made[1]);
    };
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        report(false);
        return 1;
    }
    Clipboard c{display,
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0),
                XInternAtom(display, "CLIPBOARD", False),
                XInternAtom(display, "TARGETS", False),
                XInternAtom(display, "UTF8_STRING", False),
                XInternAtom(display, "text/plain;charset=utf-8", False),
                XInternAtom(display, "DOUBLE_COPIER_TIME", False),
                // The property the helper's reader asks the text into.
                XInternAtom(display, "QUILLARIUM_CLIPBOARD_TEXT", False),
                argv[1]};
    XSelectInput(display, c.window, PropertyChangeMask);
    const Time first = serverTime(c);
    if (!take(c, first)) {
        report(false);
        return 1;
    }
    if (!serve(c, true, first + kSecondCopyAfterMs)) {
        report(false);
        return 1;
    }
    Time second = serverTime(c);
    while (static_cast<long>(second - first) < kSecondCopyNotBeforeMs) {
        ::usleep(10000);
        second = serverTime(c);
    }
    const bool taken = take(c, second);
    report(taken);
    if (taken) serve(c, false, 0);
    XCloseDisplay(display);
    return taken ? 0 : 1;
}
