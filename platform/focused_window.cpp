#include "platform/focused_window.h"

#include "platform/terminal_classes.h"
#include "platform/x11_connection.h"
#include "platform/x11_error_trap.h"

#include <QMetaObject>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// For the connection's resource mask: the bits of an XID that name its client.
#include <X11/Xlibint.h>
#include <chrono>
#include <climits>
#include <poll.h>
#include <vector>

namespace platform {
namespace {

constexpr std::chrono::milliseconds kSelectionTimeout{100};

struct WindowClass {
    Window window = 0;  // the window that carries WM_CLASS, 0 when none was found
    std::string instance;
    std::string className;
};

std::optional<WindowClass> classOf(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return std::nullopt;
    WindowClass found{window, hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return found;
}

std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

Window parentOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

// A window manager's frame holds the program's window a level or two down.
std::optional<WindowClass> classBelow(Display* display, Window window, int depth) {
    if (auto found = classOf(display, window)) return found;
    if (depth == 0) return std::nullopt;
    for (Window child : childrenOf(display, window)) {
        if (auto found = classBelow(display, child, depth - 1)) return found;
    }
    return std::nullopt;
}

class X11FocusedWindow final : public FocusedWindow {
public:
    explicit X11FocusedWindow(X11Connection& connection) : connection_(connection) {}
    ~X11FocusedWindow() override {
        if (receiver_) XDestroyWindow(connection_.display(), receiver_);
    }

    bool isTerminal() override {
        X11ErrorTrap trap(connection_.display());  // windows may go away while we look
        const WindowClass focused = focusedClass();
        return focused.window && isTerminalWindowClass(focused.instance, focused.className);
    }

    std::optional<QString> ownSelection() override {
        Display* display = connection_.display();
        X11ErrorTrap trap(display);
        const WindowClass focused = focusedClass();
        const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
        if (!focused.window || !owner || clientOf(owner) != clientOf(focused.window)) return std::nullopt;
        auto text = readPrimary(display);
        // Waiting may have read other events into Xlib's queue.
        QMetaObject::invokeMethod(&connection_, [c = &connection_] { c->processPendingEvents(); },
                                  Qt::QueuedConnection);
        return text;
    }

private:
    XID clientOf(XID id) const { return id & ~connection_.display()->resource_mask; }

    WindowClass focusedClass() {
        Display* display = connection_.display();
        const Window root = DefaultRootWindow(display);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == PointerRoot || focus == None || focus == root) {
            // Keys go to the window under the pointer.
            Window rootReturn = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(display, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
            focus = child;
        }
        for (Window window = focus; window && window != root; window = parentOf(display, window)) {
            if (auto found = classOf(display, window)) return *found;
        }
        if (focus && focus != root) {
            if (auto found = classBelow(display, focus, 2)) return *found;
        }
        return {};
    }

    std::optional<QString> readPrimary(Display* display) {
        if (!receiver_) {
            receiver_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        }
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom property = XInternAtom(display, "QUILLARIUM_SELECTION", False);
        // An answer that came too late for an earlier read is not this one.
        XEvent stale{};
        while (XCheckTypedWindowEvent(display, receiver_, SelectionNotify, &stale)) {
        }
        XDeleteProperty(display, receiver_, property);
        XConvertSelection(display, XA_PRIMARY, utf8, property, receiver_, CurrentTime);
        XFlush(display);
        XEvent event{};
        if (!waitForSelectionNotify(display, &event) || event.xselection.property == None) return std::nullopt;

        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::optional<QString> text;
        if (XGetWindowProperty(display, receiver_, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                               &items, &remaining, &data) == Success &&
            format == 8) {
            // A selection too large for one transfer (INCR) is not read.
            const auto* bytes = reinterpret_cast<const char*>(data);
            if (type == utf8) text = QString::fromUtf8(bytes, static_cast<qsizetype>(items));
            if (type == XA_STRING) text = QString::fromLatin1(bytes, static_cast<qsizetype>(items));
        }
        if (data) XFree(data);
        if (text && text->isEmpty()) return std::nullopt;
        return text;
    }

    bool waitForSelectionNotify(Display* display, XEvent* event) {
        const auto deadline = std::chrono::steady_clock::now() + kSelectionTimeout;
        while (!XCheckTypedWindowEvent(display, receiver_, SelectionNotify, event)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd socket{ConnectionNumber(display), POLLIN, 0};
            poll(&socket, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    X11Connection& connection_;
    Window receiver_ = 0;
};

}  // namespace

std::unique_ptr<FocusedWindow> makeX11FocusedWindow(X11Connection& connection) {
    return std::make_unique<X11FocusedWindow>(connection);
}

}  // namespace platform
