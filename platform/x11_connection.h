#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct _XDisplay;
union _XEvent;
class QSocketNotifier;

namespace platform {

// A private Xlib connection to the X server, beside Qt's own: global key
// grabs and synthetic key events go through it, and the events it reads are
// handed to its listeners on the main thread.
class X11Connection final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(_XEvent&)>;

    // nullptr when no X server can be reached; *why says why in one line.
    // Needs the Qt application to exist (its events come through its loop).
    static std::unique_ptr<X11Connection> open(std::string* why);
    ~X11Connection() override;

    _XDisplay* display() const { return display_; }
    int addListener(Listener listener);
    void removeListener(int id);

    // Hands every event Xlib has already read (a round trip such as XSync
    // can read events into its queue without waking the socket notifier).
    void processPendingEvents();

private:
    explicit X11Connection(_XDisplay* display);
    _XDisplay* display_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, Listener> listeners_;
    int nextId_ = 1;
};

// Sends what Qt's own X connection has queued to the server now. Qt flushes
// only when its event loop waits, and then not on every loop: steps of an
// animation would otherwise reach the server in one burst.
void flushQtConnection();

// Whether an X server can be reached; *why explains when it cannot (no
// DISPLAY, a Wayland session without XWayland, a server that refuses us).
bool x11DisplayAvailable(std::string* why);

}  // namespace platform
