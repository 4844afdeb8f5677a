/*
 * Runs a private Xlib connection from Qt's event loop: a socket notifier wakes
 * processPendingEvents(), which drains the queue and passes each event to the listeners. Opening
 * the connection and merely probing for a server share openDisplay(), so both word a failure
 * alike.
 */
#include "platform/x11_connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <cstdlib>

namespace platform {

namespace {

Display* openDisplay(std::string* why) {
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. WAYLAND_DISPLAY only chooses the message.
    if (!name || !*name) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (why) {
            *why = (wayland && *wayland)
                       ? "this Wayland session has no X server (XWayland); Quillarium needs X11"
                       : "no X11 display (DISPLAY is not set); Quillarium needs X11";
        }
        return nullptr;
    }
    Display* display = XOpenDisplay(name);
    if (!display && why) *why = std::string("cannot open the X11 display \"") + name + "\"";
    return display;
}

}  // namespace

void flushQtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without a Qt application, or when Qt runs on something other than X11, there is no
    // connection and the call does nothing.
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

bool x11DisplayAvailable(std::string* why) {
    // Only a look: callable before the Qt application exists.
    Display* display = openDisplay(why);
    if (display) XCloseDisplay(display);
    return display != nullptr;
}

std::unique_ptr<X11Connection> X11Connection::open(std::string* why) {
    Display* display = openDisplay(why);
    if (!display) return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display) : display_(display) {
    notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { processPendingEvents(); });
}

X11Connection::~X11Connection() {
    // The notifier watches the descriptor that XCloseDisplay() closes, so it has to go first.
    delete notifier_;
    XCloseDisplay(display_);
}

int X11Connection::addListener(Listener listener) {
    // Ids are not reused after removal, and the map is walked in id order, so listeners run in the
    // order they were added.
    int id = nextId_++;
    listeners_[id] = std::move(listener);
    return id;
}

void X11Connection::removeListener(int id) { listeners_.erase(id); }

void X11Connection::processPendingEvents() {
    // XNextEvent() blocks on an empty queue; asking XPending() first keeps the main thread from
    // waiting here.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // A listener may add or remove listeners: walk a copy.
        auto listeners = listeners_;
        for (auto& [id, listener] : listeners) listener(event);
    }
}

}  // namespace platform
