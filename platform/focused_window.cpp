/*
 * Finds out which program owns the window with the keyboard focus, so that callers can tell a
 * terminal, a window whose program is not local, and text selected in that window. Each query
 * starts from the focus, walks the window tree to the window carrying WM_CLASS, and then compares
 * hosts and process ids. The process the X server names for a connection is preferred to the one
 * the window declares. Xlib errors are caught while windows are examined, and each query queues a
 * pass over events its round trips may have left in Xlib's queue.
 */
#include "platform/focused_window.h"
#include "platform/x_client_process.h"

#include "platform/pasteboard.h"
#include "platform/pasteboard_x11_reader.h"
#include "platform/terminal_classes.h"
#include "platform/x11_connection.h"
#include "platform/x11_error_trap.h"

#include <QFile>
#include <QMetaObject>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
// For the connection's resource mask: the bits of an XID that name its client.
#include <X11/Xlibint.h>
#include <cctype>
#include <unistd.h>
#include <type_traits>
#include <vector>

namespace platform {
namespace {

// The strings stay empty when the hint has no such name, so only `window` tells whether a class
// was found.
struct WindowClass {
    Window window = 0;  // the window that carries WM_CLASS, 0 when none was found
    std::string instance;
    std::string className;
};

std::optional<WindowClass> classOf(Display* display, Window window) {
    XClassHint hint{};
    // XGetClassHint allocates both strings. They are copied and then freed one by one, as either
    // may be null.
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
    // A failed query, as for a window already gone, gives an empty list, so callers simply find no
    // children.
    if (XQueryTree(display, window, &root, &parent, &children, &count)) out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

// Gives 0 both on failure and for the root, which has no parent; either ends a climb up the tree.
Window parentOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    // XQueryTree hands over the child list even though only the parent is wanted, and the caller
    // has to free it.
    if (children) XFree(children);
    return parent;
}

// A window manager's frame holds the program's window a level or two down.
std::optional<WindowClass> classBelow(Display* display, Window window, int depth) {
    if (auto found = classOf(display, window)) return found;
    // The search goes depth first: a depth of 2 asks the window, its children and its
    // grandchildren, and nothing below them.
    if (depth == 0) return std::nullopt;
    for (Window child : childrenOf(display, window)) {
        if (auto found = classBelow(display, child, depth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<std::string> textProperty(Display* display, Window window, const char* name) {
    XTextProperty property{};
    if (!XGetTextProperty(display, window, &property, XInternAtom(display, name, False)) || !property.value) {
        return std::nullopt;
    }
    // The copy goes by the property's length, since its text need not be read up to a terminator.
    std::string text(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return text;
}

std::string localHost() {
    char host[256] = {};
    // One byte less than the buffer is offered, so the last one stays zero and a cut-off name
    // still ends.
    gethostname(host, sizeof host - 1);
    return host;
}

// Host names compared without case, a short name equal to its full one.
bool sameHost(const std::string& a, const std::string& b) {
    // Cuts at the first dot and lowers the case: "Box.lan" and "box" both become "box". Without a
    // dot, find gives npos and the whole name is kept. The cast keeps bytes above 127 from
    // reaching tolower as negative numbers.
    const auto shortName = [](const std::string& name) {
        std::string out = name.substr(0, name.find('.'));
        for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return shortName(a) == shortName(b);
}

// The host the window says its program runs on, when that is another one.
std::optional<std::string> otherMachine(Display* display, Window window) {
    auto machine = textProperty(display, window, "WM_CLIENT_MACHINE");
    // A window that sets no machine name, or an empty one, counts as running here.
    if (machine && !machine->empty() && !sameHost(*machine, localHost())) return machine;
    return std::nullopt;
}

// The window's own word for its process, whatever machine that is on.
std::optional<long> netWmPid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    // Success alone is not enough: an absent property also returns it, with type None and no
    // items. Type, format and count must all match before the data is read.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &items, &remaining, &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1) {
        // Xlib delivers 32-bit items as an array of long, even where long has 64 bits.
        pid = *reinterpret_cast<const long*>(data);
    }
    // Data may have been allocated although the checks above failed, so it is freed on either
    // path.
    if (data) XFree(data);
    return pid;
}

// What the window says of its process, trusted only when it runs here.
std::optional<long> declaredPid(Display* display, Window window) {
    // A number from another host would name some unrelated process on this one.
    if (otherMachine(display, window)) return std::nullopt;
    return netWmPid(display, window);
}

// Whether `declared` names the process `pid` as this or a nested pid
// namespace numbers it (a sandboxed program declares its inner number).
bool sameProcess(long pid, long declared) {
    if (pid == declared) return true;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("NSpid:")) continue;
        // The line lists one number per nested namespace. With "NSpid: 4711 12", process 4711
        // matches a declared 12; simplified() turns the tabs into single spaces for the split.
        for (const QByteArray& number : line.mid(6).simplified().split(' ')) {
            if (number.toLong() == declared) return true;
        }
    }
    return false;
}

// Programs that carry other programs' X connections.
bool isForwarder(long pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return false;
    // The kernel ends the name with a newline, which would defeat the comparisons below.
    const QByteArray name = comm.readAll().trimmed();
    return name == "ssh" || name == "sshd" || name == "socat" || name == "xpra";
}

// Goes from the plainest evidence to the subtlest: another host name, then a known forwarder, then
// two process ids that disagree. The text is a clause about the window that can follow other words
// in a message.
std::optional<std::string> notLocalReason(Display* display, Window window) {
    if (auto machine = otherMachine(display, window)) return "it runs on " + *machine;
    const std::optional<long> server = xClientProcess(display, window);
    if (server && isForwarder(*server)) {
        return "its X connection comes through process " + std::to_string(*server) + ", a forwarder";
    }
    const std::optional<long> declared = netWmPid(display, window);
    // Both ids must be known before they can disagree; a window that declares none, or a server
    // that cannot tell, gives no reason here. Server 900 against declared 1200 does, unless 1200
    // is among 900's namespace numbers.
    if (server && declared && !sameProcess(*server, *declared)) {
        return "its X connection comes through process " + std::to_string(*server) + ", not its own process " +
               std::to_string(*declared);
    }
    return std::nullopt;
}

// The server's answer comes first because a window can declare any number. The declared one serves
// only when the server gives none.
std::optional<long> processOf(Display* display, Window window) {
    if (auto pid = xClientProcess(display, window)) return pid;
    return declaredPid(display, window);
}

// Looks the focus up afresh in every query and keeps no window between calls, so an answer holds
// only for the moment it was made.
class X11FocusedWindow final : public FocusedWindow {
public:
    explicit X11FocusedWindow(X11Connection& connection)
        : connection_(connection), reader_(X11ClipboardReader::open("PRIMARY")) {}

    bool isTerminal() override {
        Display* display = connection_.display();
        X11ErrorTrap trap(display);  // windows may go away while we look
        const WindowClass focused = focusedClass();
        settleLater();
        if (!focused.window) return false;
        // The class is compared first, as it is already at hand; the process is looked up only
        // when the class is not a terminal's.
        if (isTerminalWindowClass(focused.instance, focused.className)) return true;
        const std::optional<long> pid = processOf(display, focused.window);
        return pid && isTerminalProcess(*pid);
    }

    std::optional<std::string> notLocal() override {
        Display* display = connection_.display();
        X11ErrorTrap trap(display);
        const WindowClass focused = focusedClass();
        settleLater();
        if (!focused.window) return std::nullopt;
        return notLocalReason(display, focused.window);
    }

    void readOwnSelection(SelectionRead done) override {
        Display* display = connection_.display();
        bool own = false;
        {
            // The trap covers only the window queries and ends with this block, before the
            // selection is read.
            X11ErrorTrap trap(display);
            const WindowClass focused = focusedClass();
            const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
            if (focused.window && owner) {
                // Some terminals keep their selection on a connection of
                // their own (Alacritty): the same process is what counts.
                // Not through a forwarder, whose one process carries the
                // connections of every program behind it.
                own = clientOf(owner) == clientOf(focused.window);
                if (!own && !notLocalReason(display, focused.window)) {
                    const std::optional<long> ownerPid = xClientProcess(display, owner);
                    // The check on ownerPid matters: two absent optionals compare equal, which
                    // would make an unknown owner pass for the window's own process.
                    own = ownerPid && ownerPid == processOf(display, focused.window);
                }
            }
        }
        settleLater();
        if (!own || !reader_) {
            done(std::nullopt);
            return;
        }
        reader_->read(QtGeneralPasteboard::kBackgroundSilenceMs, [done = std::move(done)](std::optional<QString> text) {
            // Empty text is reported as absent, so `done` never receives an empty string from this
            // path.
            if (text && text->isEmpty()) text.reset();
            done(std::move(text));
        });
    }

    qsizetype readReplacedBytes() const override { return reader_ ? reader_->lastReadReplacedBytes() : 0; }

private:
    // The round trips above may have read events into Xlib's queue, where
    // the connection's socket notifier does not see them.
    void settleLater() {
        // Queued, so the events are handled from the event loop and not in the middle of a query.
        // With the connection as context object, the call is dropped if the connection is
        // destroyed first.
        QMetaObject::invokeMethod(&connection_, [c = &connection_] { c->processPendingEvents(); },
                                  Qt::QueuedConnection);
    }

    // The mask covers the bits a client numbers its own resources with; the rest name the client.
    // With mask 0x1fffff, 0x3a00007 and 0x3a00012 both give 0x3a00000, so they share a connection.
    XID clientOf(XID id) const { return id & ~connection_.display()->resource_mask; }

    WindowClass focusedClass() {
        Display* display = connection_.display();
        const Window root = DefaultRootWindow(display);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // PointerRoot and None are special values, not windows, and must not be passed on as such.
        if (focus == PointerRoot || focus == None || focus == root) {
            // Keys go to the window under the pointer.
            Window rootReturn = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(display, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
            // This is the root's direct child, often a window manager's frame, or 0 when the
            // pointer is over the bare root. With 0, both searches below are skipped.
            focus = child;
        }
        // The focus often sits on an inner window without a class, so its ancestors are asked, up
        // to but not including the root.
        for (Window window = focus; window && window != root; window = parentOf(display, window)) {
            if (auto found = classOf(display, window)) return *found;
        }
        if (focus && focus != root) {
            // Nothing at or above the focus had a class, so it may be a frame with the program's
            // window inside.
            if (auto found = classBelow(display, focus, 2)) return *found;
        }
        return {};
    }

    // Held by reference, so the connection must outlive this object.
    X11Connection& connection_;
    std::unique_ptr<X11ClipboardReader> reader_;
};

}  // namespace

namespace {
// The extension's query record, named through the call that takes it.
template <typename> struct QueryRecordOf;
// Matches a function pointer and takes the type its third parameter points to, which is the record
// XResQueryClientIds expects.
template <typename R, typename A, typename B, typename C, typename... Rest>
struct QueryRecordOf<R (*)(A, B, C, Rest...)> {
    using type = std::remove_pointer_t<C>;
};
using ClientQuery = QueryRecordOf<decltype(&XResQueryClientIds)>::type;
}  // namespace

std::optional<long> xClientProcess(Display* display, unsigned long resource) {
    int event = 0, error = 0, major = 0, minor = 0;
    // Client ids came with version 1.2 of the extension; an older server would not know the
    // request.
    if (!XResQueryExtension(display, &event, &error) || !XResQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 2)) {
        return std::nullopt;
    }
    // Any resource of the client will do, so callers pass a focused window or a selection owner
    // alike.
    ClientQuery query{resource, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &query, &count, &values) != Success) return std::nullopt;
    std::optional<long> pid;
    for (long i = 0; i < count; ++i) {
        // Entries of another kind, or without a positive process id, are passed over, leaving the
        // result absent.
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID && XResGetClientPid(&values[i]) > 0) {
            pid = XResGetClientPid(&values[i]);
        }
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

std::unique_ptr<FocusedWindow> makeX11FocusedWindow(X11Connection& connection) {
    return std::make_unique<X11FocusedWindow>(connection);
}

}  // namespace platform
