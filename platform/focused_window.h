#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class X11Connection;

// The window that has the keyboard focus, as far as the copy keystroke
// needs to know it.
class FocusedWindow {
public:
    using SelectionRead = std::function<void(std::optional<QString>)>;

    virtual ~FocusedWindow() = default;
    // Whether it belongs to a terminal emulator: by its WM_CLASS, or by the
    // process behind it, so that a class of the user's choosing changes
    // nothing.
    virtual bool isTerminal() = 0;
    // Why keys sent to it may not reach the program it seems to be, absent
    // when its client runs here as itself: WM_CLIENT_MACHINE names another
    // host, or the process the X server names for its connection is not the
    // one the window declares (a forwarder, as with ssh -X). Such a window
    // cannot be looked at locally, so it is sent no keystroke.
    virtual std::optional<std::string> notLocal() { return std::nullopt; }
    // Reads the text selected in it without waiting: the PRIMARY selection
    // when its own process holds it, through whichever of its X connections
    // (for a window that is not local, only through its own connection).
    // `done` runs later with the text; absent when another program holds the
    // selection, when it is no text or empty, or when its owner stays silent.
    virtual void readOwnSelection(SelectionRead done) = 0;
    // Inside readOwnSelection's `done`: how many bytes of the text were not
    // UTF-8 and were each replaced by U+FFFD.
    virtual qsizetype readReplacedBytes() const { return 0; }
};

std::unique_ptr<FocusedWindow> makeX11FocusedWindow(X11Connection& connection);

}  // namespace platform
